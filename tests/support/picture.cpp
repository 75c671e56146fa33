#include "picture.h"

#include <algorithm>

#include "fli/file.h"
#include "fli/read.h"
#include "pc/testing.h"

Picture blanked(Picture picture) {
    for (size_t y = 0; y < FLI_HEIGHT; y += 2)
        std::fill_n(picture.pixels.begin() + static_cast<long>(y * FLI_WIDTH), FLI_WIDTH, 0);
    return picture;
}

void show(Screen* screen, const Picture& picture) {
    std::copy(picture.pixels.begin(), picture.pixels.end(), screen->pixels);
    std::copy(picture.colours.begin(), picture.colours.end(), screen->colour_map);
}

Picture picture_of(const Screen* screen) {
    return {Bytes(screen->pixels, screen->pixels + FLI_PICTURE_BYTES),
            Bytes(screen->colour_map, screen->colour_map + FLI_COLOUR_MAP_BYTES)};
}

std::vector<Picture> read_pictures(const std::string& path, int frames) {
    pc_reset();
    std::vector<Picture> shown;
    FliHeader header;
    FliError handle = fli_open(path.c_str(), &header);
    if (handle < 0) return shown;
    Screen* screen = screen_alloc_full();
    screen_clear(screen);
    std::copy_n(default_colour_map, FLI_COLOUR_MAP_BYTES, screen->colour_map);
    for (int i = 0; i < frames && fli_read_frame(static_cast<uint16_t>(handle), screen, 0) == FLI_OK; ++i)
        shown.push_back(picture_of(screen));
    screen_free(screen);
    file_close(static_cast<uint16_t>(handle));
    return shown;
}
