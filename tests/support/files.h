// Files for tests: a folder of their own, whole files read and written, and named pipes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

// A new folder under the temporary folder, removed with everything in it when the test is
// done with it.
struct TempFolder {
    std::string path;
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

Bytes read_file(const std::string& path);  // empty when it cannot be read
void write_file(const std::string& path, const Bytes& bytes);
// The size of a file, 0 while it does not exist.
uintmax_t size_or_zero(const std::string& path);
// The file a program writes before its output takes the name `output` ("<output>.unfinished-"
// and six characters), "" when there is none.
std::string unfinished_file(const std::string& output);

// A socket's name in the file system, as a program that listens leaves it.
bool make_socket(const std::string& path);

// The names a directory search for "*.FLI" finds, in name order (letter case aside):
// regular, not hidden, ending in ".fli" in any letter case.
std::vector<std::string> fli_files_in_name_order(const std::string& folder);

// The writing end of the named pipe `path`, opened once a reader has opened it (within 5 s),
// blocking from then on; -1 when no reader came.
int open_pipe_for_writing(const std::string& path);
