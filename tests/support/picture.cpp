/*
 * Copies FLI pictures to and from full-size screens and reads files back for comparison. Both
 * readers reset the machine, open the file, draw each frame onto one screen and copy the result
 * after each. One gives pixels with their 6-bit colour map, the other 24-bit colour for FLI and
 * FLC files alike.
 */
#include "picture.h"

#include <algorithm>

#include "fli/file.h"
#include "fli/read.h"
#include "pc/testing.h"

// Clears rows 0, 2, 4 and so on in its own copy; the odd rows and the colours stay.
Picture blanked(Picture picture) {
    for (size_t y = 0; y < FLI_HEIGHT; y += 2)
        std::fill_n(picture.pixels.begin() + static_cast<long>(y * FLI_WIDTH), FLI_WIDTH, 0);
    return picture;
}

// Copies the pixels as one block, so the screen must be full size with its rows back to back.
void show(Screen* screen, const Picture& picture) {
    std::copy(picture.pixels.begin(), picture.pixels.end(), screen->pixels);
    std::copy(picture.colours.begin(), picture.colours.end(), screen->colour_map);
}

Picture picture_of(const Screen* screen) {
    return {Bytes(screen->pixels, screen->pixels + FLI_PICTURE_BYTES),
            Bytes(screen->colour_map, screen->colour_map + FLI_COLOUR_MAP_BYTES)};
}

std::vector<Picture> read_pictures(const std::string& path, int frames) {
    // Comes first, so that the file and the screen below are opened and made on the machine as
    // reset.
    pc_reset();
    std::vector<Picture> shown;
    FliHeader header;
    FliError handle = fli_open(path.c_str(), &header);
    if (handle < 0) return shown;
    Screen* screen = screen_alloc_full();
    screen_clear(screen);
    // A file that sets no colours is shown in the default ones; read_rgb_frames starts from a
    // black map instead.
    std::copy_n(default_colour_map, FLI_COLOUR_MAP_BYTES, screen->colour_map);
    for (int i = 0; i < frames && fli_read_frame(static_cast<uint16_t>(handle), screen, 0) == FLI_OK; ++i)
        shown.push_back(picture_of(screen));
    screen_free(screen);
    file_close(static_cast<uint16_t>(handle));
    return shown;
}

std::vector<Bytes> read_rgb_frames(const std::string& path, int frames) {
    pc_reset();
    std::vector<Bytes> shown;
    FliHeader header;
    FliError handle = fli_open(path.c_str(), &header);
    if (handle < 0) return shown;
    Screen* screen = screen_alloc(fli_picture_width(&header), fli_picture_height(&header));
    if (screen != nullptr) {
        screen_clear(screen);
        std::fill_n(screen->colour_map, FLI_COLOUR_MAP_BYTES, 0);
        // As in read_pictures, a failed read ends the loop, and the frames before it are still
        // returned.
        for (int i = 0; i < frames && fli_read_frame_of(&header, static_cast<uint16_t>(handle), screen, 0) == FLI_OK; ++i) {
            Bytes rgb(3 * size_t{screen->pixel_count});
            for (size_t p = 0; p < screen->pixel_count; ++p)
                for (size_t c = 0; c < 3; ++c) {
                    uint8_t v = screen->colour_map[3 * screen->pixels[p] + c];
                    // Matches rgb_of for each kind of file: a level of 63 becomes 255 in an FLI
                    // but stays 63 in an FLC, whose levels already have 8 bits.
                    rgb[3 * p + c] = fli_is_flc(&header) ? v : static_cast<uint8_t>(v << 2 | v >> 4);
                }
            shown.push_back(rgb);
        }
    }
    screen_free(screen);
    file_close(static_cast<uint16_t>(handle));
    return shown;
}
