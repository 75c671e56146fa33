// quillop: writes a copy of an FLI animation whose even pixel rows are blanked, showing
// each frame as it goes, then plays the copy until a key is pressed.
#include <cstdio>
#include <cstring>

#include "apps/quillop/convert.h"
#include "fli/play.h"
#include "fliwrite/output.h"
#include "pc/power.h"
#include "services/bios.h"

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_MESSAGE = 1;
constexpr int EXIT_USAGE = 2;

void say(const char* text) {
    std::puts(text);
    std::fflush(stdout);  // a stop ends the program at once
}

int16_t stop_on_key(int16_t, int16_t, int16_t) {
    if (peek_key() == 0) return 1;
    read_key();
    return 0;
}

FliError play_until_key(const char* path) {
    return fli_play(path, -1, stop_on_key);
}

}  // namespace

int main(int argc, char** argv) {
    take_console();
    bool asked = argc == 2 && std::strcmp(argv[1], "--help") == 0;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        say("quillop " FLI_TOOLS_VERSION);
        return EXIT_DONE;
    }
    if (argc != 3) {
        // A command line that did nothing is no success, unless the usage is what was asked for.
        say("quillop - a program to cut out every other line of a FLI.");
        say("   usage:  quillop infile.fli outfile.fli");
        return asked ? EXIT_DONE : EXIT_USAGE;
    }
    const char* input_path = argv[1];
    const char* output_path = argv[2];
    // The finished output takes the output's name, so writing over the input would lose it.
    if (same_file(input_path, output_path)) {
        say("Input and output are the same file");
        return EXIT_MESSAGE;
    }

    uint16_t saved_mode = get_video_mode();
    set_video_mode(VIDEO_MODE_320X200X256);
    if (get_video_mode() != VIDEO_MODE_320X200X256) {
        say("Not a vga/mcga display, sorry");
        return EXIT_MESSAGE;
    }
    FliError result = convert_file(input_path, output_path);
    if (result >= 0) {
        set_window_stop_status(EXIT_DONE);  // the output is finished: closing the window ends the show
        play_until_key(output_path);
    }
    set_video_mode(static_cast<uint8_t>(saved_mode));
    if (result < 0) {
        say(fli_error_text(result));
        return EXIT_MESSAGE;
    }
    return EXIT_DONE;
}
