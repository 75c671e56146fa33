// The directory player: every "*.FLI" and "*.FLC" file of the current directory once, in the
// order the directory search yields them, each at its own speed, whichever kind it holds; a key
// stops it between files.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fli/file.h"
#include "fli/play.h"
#include "services/bios.h"
#include "pc/power.h"
#include "services/dos.h"

namespace {
constexpr uint16_t NORMAL_FILES = 0;
// The search takes in both kinds, "*.FLI" and "*.FLC", in one name order; names it takes in
// that end otherwise are passed over.
constexpr const char* ANIMATIONS = "*.FL?";

bool is_animation_name(const char* name) {
    size_t length = std::strlen(name);
    if (length < 4) return false;
    char extension[5];
    for (int i = 0; i < 4; ++i) extension[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[length - 4 + i])));
    extension[4] = 0;
    return std::strcmp(extension, ".fli") == 0 || std::strcmp(extension, ".flc") == 0;
}

// From a match on, the first whose name is an animation's: 1, or 0 when the search ends.
int16_t find_animation(int16_t found, const char* name) {
    while (found && !is_animation_name(name)) found = find_next_match();
    return found;
}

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
    const char* name = static_cast<const char*>(far_pointer(area.segment, static_cast<uint16_t>(area.offset + FIND_NAME)));
    if (!find_animation(find_first_match(ANIMATIONS, NORMAL_FILES), name)) {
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
        FliError result = play_file_once(name);
        if (result < 0) {
            say(fli_error_text(result));
            status = 1;
        }
    } while (find_animation(find_next_match(), name));
    set_video_mode(saved_mode);
    return status;
}
