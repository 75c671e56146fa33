// A PNG frame's file read into memory through the system's own file access, keeping only the
// chunks that make its picture, so that it can be decoded anywhere, on any core, later.
#pragma once
#include <cstdint>

struct PngFile {
    uint32_t width, height;  // as its header says
    bool paletted;
    bool whole;       // every chunk read, not just the header
    uint8_t* bytes;   // the signature and the chunks kept, as the file has them
    uint32_t size, room;
};

enum PngResult : uint8_t {
    PNG_READ,
    PNG_MISSING,
    PNG_FOLDER,
    PNG_UNREADABLE,
    PNG_EMPTY,
    PNG_NOT_PNG,
    PNG_DAMAGED,
    PNG_WRONG_SIZE,
    PNG_NO_MEMORY,
};
// Which pixels are wanted: a paletted frame's are not needed before they are written, and
// none to learn a frame's size.
enum PngPixels : uint8_t { PNG_ALL_PIXELS, PNG_TRUECOLOUR_PIXELS, PNG_NO_PIXELS };

constexpr uint32_t PNG_PROBLEM_BYTES = 96;  // what was found wrong with a damaged file

// Reads a PNG of `width` by `height` pixels, or with a width of 0 of any size an FLC's frames
// may have (flc_frame_fits), into the room `png` already has when it is enough. Text, colour
// profiles and the like are passed over unread.
PngResult read_png_file(const char* path, uint32_t width, uint32_t height, PngPixels pixels, PngFile* png,
                        char problem[PNG_PROBLEM_BYTES]);
// False when there is no memory for the copy.
bool png_file_copy(const PngFile* from, PngFile* to);
void png_file_free(PngFile* png);
