/*
 * Moves FLC pictures between plain values and the library's screens, makes test sequences and
 * reads files back. A FlcPicture holds its rows without gaps, while a screen steps by
 * bytes_per_row, so copies between the two go row by row. Reading uses one screen for the whole
 * file and takes a copy after each frame. The copies can then be compared with the pictures a test
 * wrote.
 */
#include "flc_picture.h"

#include <algorithm>
#include <ostream>
#include <random>

#include "fli/file.h"
#include "fli/read.h"

FlcPicture flc_picture(uint16_t width, uint16_t height) {
    FlcPicture picture;
    picture.width = width;
    picture.height = height;
    // The product is taken as size_t, since two large uint16_t sizes would overflow int.
    picture.pixels.assign(size_t{width} * height, 0);
    return picture;
}

// The screen must be at least as large as the picture. Bytes between the picture's width and
// bytes_per_row keep what they held.
void show(Screen* screen, const FlcPicture& picture) {
    for (size_t y = 0; y < picture.height; ++y)
        std::copy_n(picture.pixels.begin() + static_cast<long>(y * picture.width), picture.width,
                    screen->pixels + y * screen->bytes_per_row);
    std::copy(picture.colours.begin(), picture.colours.end(), screen->colour_map);
}

FlcPicture flc_picture_of(const Screen* screen) {
    FlcPicture picture = flc_picture(screen->width, screen->height);
    for (size_t y = 0; y < screen->height; ++y)
        std::copy_n(screen->pixels + y * screen->bytes_per_row, screen->width,
                    picture.pixels.begin() + static_cast<long>(y * screen->width));
    std::copy_n(screen->colour_map, picture.colours.size(), picture.colours.begin());
    return picture;
}

// GoogleTest finds this by its name and prints the size instead of every byte when a comparison
// fails.
void PrintTo(const FlcPicture& picture, std::ostream* out) {
    *out << picture.width << "x" << picture.height << " picture";
}

Bytes rgb_of(const FlcPicture& picture) {
    Bytes rgb(3 * picture.pixels.size());
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        std::copy_n(picture.colours.begin() + 3 * picture.pixels[i], 3, rgb.begin() + static_cast<long>(3 * i));
    return rgb;
}

std::vector<FlcPicture> read_flc_pictures(const std::string& path, int frames) {
    std::vector<FlcPicture> shown;
    FliHeader header;
    // A negative result is an error; otherwise the same value is the handle for the calls below.
    FliError handle = fli_open(path.c_str(), &header);
    if (handle < 0) return shown;
    Screen* screen = screen_alloc(header.width, header.height);
    if (screen != nullptr) {
        screen_clear(screen);
        std::fill_n(screen->colour_map, FLI_COLOUR_MAP_BYTES, 0);
        // Each frame is read onto what the one before left, as frames that hold only changes need.
        // The first failed read ends the loop, and its half-done picture is not kept.
        for (int i = 0; i < frames && flc_read_frame(static_cast<uint16_t>(handle), screen, 0) == FLI_OK; ++i)
            shown.push_back(flc_picture_of(screen));
    }
    screen_free(screen);
    file_close(static_cast<uint16_t>(handle));
    return shown;
}

namespace {

// Cuts the rectangle off at the right and bottom edges, so callers may pass sizes that reach past
// them.
void fill_rect(FlcPicture& p, size_t x, size_t y, size_t w, size_t h, uint8_t value) {
    for (size_t row = y; row < std::min<size_t>(y + h, p.height); ++row)
        for (size_t column = x; column < std::min<size_t>(x + w, p.width); ++column) p.pixels[p.width * row + column] = value;
}

}  // namespace

// In one build, the same arguments give the same pictures, as all randomness comes from `seed`.
// Width and height must be above 0, and a `count` of 0 still gives the first picture.
std::vector<FlcPicture> changing_flc_pictures(uint16_t width, uint16_t height, size_t count, bool colours_change, uint32_t seed) {
    std::mt19937 random(seed);
    auto any = [&](uint32_t below) { return static_cast<uint32_t>(random() % below); };
    std::vector<FlcPicture> pictures(1, flc_picture(width, height));
    FlcPicture& first = pictures[0];
    for (uint8_t& b : first.colours) b = static_cast<uint8_t>(random());
    // Blocks 10 pixels wide and 25 high, each of one value: column 25 of row 60 gets 2 + 2 * 32 =
    // 66. At 320x200 the blocks take each value from 0 to 255 once.
    for (size_t i = 0; i < first.pixels.size(); ++i)
        first.pixels[i] = static_cast<uint8_t>((i % width) / 10 + (i / width) / 25 * 32);
    // Kept apart from `first`, which dangles once push_back moves the pictures.
    const size_t size = first.pixels.size();
    while (pictures.size() < count) {
        FlcPicture p = pictures.back();
        // The size is the index of the picture being made, so the first change is case 1, and case
        // 0 first comes at index 10.
        switch (pictures.size() % 10) {
        case 0:
            for (uint8_t& b : p.pixels) b = static_cast<uint8_t>(random());
            break;
        case 1:
            for (int i = 0; i < 6; ++i)
                fill_rect(p, any(width), any(height), 1 + any(300), 1 + any(30), static_cast<uint8_t>(random()));
            break;
        case 2:
            for (uint8_t& b : p.pixels) b = static_cast<uint8_t>(b + 1);
            break;
        case 3:
            if (colours_change)
                for (int i = 0; i < 20; ++i) p.colours[any(768)] = static_cast<uint8_t>(random());
            break;
        case 4:
            break;
        case 5:
            for (size_t at = 0; at < size;) {
                // Lengths are 1 to 300 or 1 to 5, about half of each, and runs carry on across row
                // ends.
                size_t length = std::min<size_t>(1 + any(any(2) ? 300 : 5), size - at);
                std::fill_n(p.pixels.begin() + static_cast<long>(at), length, static_cast<uint8_t>(any(4)));
                at += length;
            }
            break;
        case 6:
            // XOR with a value other than 0 is sure to change a pixel. If the random row is the
            // last one, its pixel gets both masks, 0xFF together, and still changes.
            p.pixels[width * any(height) + width - 1] ^= 0x55;
            p.pixels[size - 1] ^= 0xAA;
            p.pixels[0] ^= 0x0F;
            break;
        case 7:
            for (int i = 0; i < 400; ++i) p.pixels[any(static_cast<uint32_t>(size))] = static_cast<uint8_t>(any(3));
            if (colours_change)
                for (uint8_t& b : p.colours) b = static_cast<uint8_t>(b + 1);
            break;
        case 8:
            // Runs of four and a stray pixel: byte runs beat the word-oriented delta.
            for (size_t i = 0; i < size; ++i) p.pixels[i] = i % 5 == 4 ? static_cast<uint8_t>(i / 5) : 9;
            break;
        default:
            // Every second row takes its own number as its value; the rows between stay as they
            // were.
            for (size_t y = 0; y < height; y += 2) fill_rect(p, 0, y, width, 1, static_cast<uint8_t>(y));
            break;
        }
        pictures.push_back(p);
    }
    return pictures;
}
