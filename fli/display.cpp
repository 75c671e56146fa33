#include "fli/display.h"

#include <cstring>

#include "fli/decode_flc.h"
#include "fli/screen.h"
#include "services/bios.h"
#include "services/extender.h"

namespace {
constexpr uint16_t MODE_13H_WIDTH = 320, MODE_13H_HEIGHT = 200;
constexpr uint16_t MOST_MODES = 32;

// What the display shows: mode 13h as the program set it, or the mode set up for an FLC.
struct Shown {
    bool flc;
    uint16_t width, height;
};
Shown shown;
Screen mode_13h_screen;  // display_screen as it is for an FLI, while an FLC is shown

// An FLC's colours, as default_colour_map's in 8 bits a level until its frames set them.
uint8_t flc_colour_map[FLI_COLOUR_MAP_BYTES];
bool flc_colour_map_set;

uint8_t* flc_colours() {
    if (!flc_colour_map_set) {
        for (uint32_t i = 0; i < FLI_COLOUR_MAP_BYTES; ++i) flc_colour_map[i] = eight_bit_level(default_colour_map[i]);
        flc_colour_map_set = true;
    }
    return flc_colour_map;
}

// A mode that holds the picture: its number, size and memory.
struct Mode {
    uint16_t number, width, height, bytes_per_line;
    uint32_t frame_buffer;
};

bool smallest_vesa_mode(uint16_t width, uint16_t height, Mode* best) {
    uint16_t modes[MOST_MODES];
    uint16_t count = vesa_modes(modes, MOST_MODES);
    bool found = false;
    for (uint16_t i = 0; i < count; ++i) {
        VesaModeInformation information;
        if (!vesa_mode_information(modes[i], &information)) continue;
        if (information.width < width || information.height < height) continue;
        uint32_t area = uint32_t{information.width} * information.height;
        if (found && area >= uint32_t{best->width} * best->height) continue;
        *best = Mode{modes[i], information.width, information.height, information.bytes_per_line, information.frame_buffer};
        found = true;
    }
    return found;
}

FliError show_flc(uint16_t width, uint16_t height) {
    if (!shown.flc) mode_13h_screen = display_screen;
    Mode mode{VIDEO_MODE_320X200X256, MODE_13H_WIDTH, MODE_13H_HEIGHT, MODE_13H_WIDTH, 0};
    uint8_t* memory = mode_13h_screen.pixels;
    if (width > MODE_13H_WIDTH || height > MODE_13H_HEIGHT) {
        if (!smallest_vesa_mode(width, height, &mode)) return FLI_ERR_TOO_LARGE;
        memory = static_cast<uint8_t*>(map_physical_memory(mode.frame_buffer, uint32_t{mode.bytes_per_line} * mode.height));
        if (memory == nullptr) return FLI_ERR_TOO_LARGE;
    }
    // The mode is set again when someone else has set another meanwhile (a program between
    // two files), and for a picture of another size, whose margins must be cleared.
    if (!shown.flc || shown.width != width || shown.height != height || current_display_mode() != mode.number) {
        if (mode.number == VIDEO_MODE_320X200X256) {
            set_video_mode(VIDEO_MODE_320X200X256);
            if (get_video_mode() != VIDEO_MODE_320X200X256) return FLI_ERR_TOO_LARGE;
        } else if (!set_vesa_mode(mode.number)) {
            return FLI_ERR_TOO_LARGE;
        }
        shown = Shown{true, width, height};
    }
    set_dac_width(8);
    uint32_t left = (mode.width - width) / 2, top = (mode.height - height) / 2;
    display_screen = Screen{width, height, mode.bytes_per_line, memory + top * mode.bytes_per_line + left,
                            flc_colours(), uint32_t{width} * height, nullptr};
    return FLI_OK;
}
}  // namespace

FliError fli_prepare_display(const FliHeader* header) {
    if (fli_is_flc(header)) return show_flc(fli_picture_width(header), fli_picture_height(header));
    if (!shown.flc) return FLI_OK;
    set_video_mode(VIDEO_MODE_320X200X256);
    shown = Shown{};
    display_screen = mode_13h_screen;
    return FLI_OK;
}
