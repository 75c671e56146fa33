// Writing an output so that its name never shows an unfinished file. The file is written
// under a name of its own beside the file the output's name leads to (through symbolic
// links, which keep pointing where they did) and takes that file's place in one rename once
// it is complete, so the name shows either what it showed before or the whole new file. A
// failure or a stop removes only the unfinished file, which is the program's own.
#pragma once
#include "fli/file.h"
#include "pc/interrupts.h"

struct Output {
    char final_name[TRUE_NAME_BYTES];       // the file the output's name leads to
    char unfinished_name[TRUE_NAME_BYTES];  // "<final name>.unfinished-XXXXXX"
};

// Whether two paths name one file, by any names: links and hard links too.
bool same_file(const char* first, const char* second);

// Finds where the output goes and makes its unfinished file, empty: 0, or FLI_ERR_CANT_CREATE
// when the name leads to a folder, a device or a file that may not be written, or no file can
// be made beside it.
FliError output_begin(Output* output, const char* path);
// The closed, complete unfinished file takes the final name: 0, or FLI_ERR_CANT_CREATE.
FliError output_commit(const Output* output);
void output_discard(const Output* output);  // deletes the unfinished file, if it was made
