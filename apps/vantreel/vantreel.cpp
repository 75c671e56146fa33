// The directory player: every "*.FLI" file of the current directory once, in the order the
// directory search yields them, each at its own speed; a key stops it between files.
#include <cstdint>
#include <cstdio>

#include "fli/file.h"
#include "fli/play.h"
#include "services/bios.h"
#include "pc/power.h"
#include "services/dos.h"

namespace {
constexpr uint16_t NORMAL_FILES = 0;

// Stops as soon as every counted frame has been shown, so the ring frame never is.
int16_t continue_until_last_frame(int16_t frames_shown, int16_t frame_count, int16_t) {
    return frames_shown < frame_count ? 1 : 0;
}

FliError play_file_once(const char* name) {
    return fli_play(name, -1, continue_until_last_frame);
}

void say(const char* text) {
    std::puts(text);
    std::fflush(stdout);  // a stop by Ctrl+C or a closed window ends the program at once
}
}  // namespace

int main() {
    take_console();
    FarAddress area = get_transfer_area();
    if (!find_first_match("*.FLI", NORMAL_FILES)) {
        say("No .FLI files");
        return 1;
    }
    uint8_t saved_mode = static_cast<uint8_t>(get_video_mode());
    set_video_mode(VIDEO_MODE_320X200X256);
    if (get_video_mode() != VIDEO_MODE_320X200X256) {
        say("Not a VGA/MCGA display");
        return 1;
    }

    int status = 0;
    do {
        if (peek_key() != 0) {
            read_key();
            break;
        }
        const char* name = static_cast<const char*>(far_pointer(area.segment, static_cast<uint16_t>(area.offset + FIND_NAME)));
        FliError result = play_file_once(name);
        if (result < 0) {
            say(fli_error_text(result));
            status = 1;
        }
    } while (find_next_match());
    set_video_mode(saved_mode);
    return status;
}
