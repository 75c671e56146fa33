// What the tests of whole programs share: temporary folders, running a command, and a real
// X display under Xvfb with screenshots of it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TempFolder {
    std::string path;
    TempFolder();
    ~TempFolder();
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

struct CommandResult {
    int status;  // the exit status, or 128 + signal
    std::string output;
};
// Runs `command` with /bin/sh, standard output and standard error collected.
CommandResult run_command(const std::string& command);
bool have_program(const char* name);

// Starts `program` with `arguments` on SDL's unseen display, standard input at its end.
int start_headless(const std::string& program, const std::vector<std::string>& arguments);
// The writing end of the named pipe `path`, opened once a reader has opened it (within 5 s),
// blocking from then on; -1 when no reader came.
int open_pipe_for_writing(const std::string& path);
// The size of a file, 0 while it does not exist.
uintmax_t size_or_zero(const std::string& path);
// The file a program writes before its output takes the name `output` ("<output>.unfinished-"
// and six characters), "" when there is none.
std::string unfinished_file(const std::string& output);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const;  // 0xRRGGBB
};

// The smallest box holding every pixel that is not black: where the picture lies in a
// screenshot of a black root window.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};
Box lit_box(const Image& image);

// An X server of its own for one test, with a black root window.
class XDisplay {
public:
    XDisplay();
    ~XDisplay();
    bool running() const { return pid_ > 0; }
    const std::string& name() const { return name_; }
    bool screenshot(Image* image) const;
    // Whether a window with this title is mapped.
    bool has_window(const std::string& title) const;
    bool send_key(const std::string& title, const std::string& key) const;

private:
    int pid_ = -1;
    std::string name_;
};
