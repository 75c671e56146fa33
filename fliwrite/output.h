// Writing an output so that its name never shows an unfinished file. The file is written
// under a name of its own beside the file the output's name leads to (through symbolic
// links, which keep pointing where they did) and takes that file's place in one rename once
// it is complete, so the name shows either what it showed before or the whole new file. A
// failure or a stop removes only the unfinished file, which is the program's own: from its
// creation to its end the output is in the machine's stop actions.
#pragma once
#include <cstdint>

#include "fli/file.h"
#include "fli/format.h"

constexpr uint16_t OUTPUT_NAME_BYTES = 4096;

struct Output {
    char final_name[OUTPUT_NAME_BYTES];       // the file the output's name leads to
    char unfinished_name[OUTPUT_NAME_BYTES];  // "<final name>.unfinished-XXXXXX", or empty
    uint16_t handle;                          // the unfinished file while it is open, else 0
};

// Whether two paths name one file, by any names: links and hard links too.
bool same_file(const char* first, const char* second);

// Makes the unfinished file and starts it as an FLI file with a fresh header (fli_create):
// the handle, or FLI_ERR_CANT_CREATE when the name leads to a folder, a device or a file that
// may not be written, or no file can be made beside it, or the code of fli_create.
FliError output_create(Output* output, const char* path, FliHeader* header, uint16_t speed);
// The same for an FLC (flc_create), whose -7 for a picture size it does not take comes before
// anything is made.
FliError output_create_flc(Output* output, const char* path, FliHeader* header, uint16_t width, uint16_t height,
                           uint32_t milliseconds);
// Closes the complete file, which takes the final name: 0, or FLI_ERR_CANT_CREATE, after
// which the output is abandoned.
FliError output_finish(Output* output);
// Closes and deletes the unfinished file, if there is one.
void output_abandon(Output* output);
