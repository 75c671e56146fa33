// Frames of the animation as PNG files, read through the system's own file access.
#pragma once
#include <cstdint>

#include "fli/format.h"

// A frame as its file gives it: with a palette, the palette's indices and its colours;
// otherwise red, green and blue for each pixel, grey made colour and alpha laid on black.
struct PngFrame {
    uint32_t width, height;  // as the file says, also when not 320x200
    bool paletted;
    uint8_t indices[FLI_PICTURE_BYTES];
    uint8_t colour_map[FLI_COLOUR_MAP_BYTES];  // 6-bit levels; black past the PNG's palette
    uint8_t rgb[FLI_PICTURE_BYTES * 4];        // 3 bytes a pixel; room for alpha while reading
    char problem[96];                          // what the PNG decoder found wrong
};

enum PngResult : uint8_t { PNG_READ, PNG_MISSING, PNG_NOT_PNG, PNG_DAMAGED, PNG_WRONG_SIZE };
// Which pixels to decode: a paletted frame's pixels are not needed before they are written.
enum PngPixels : uint8_t { PNG_ALL_PIXELS, PNG_TRUECOLOUR_PIXELS };

PngResult read_png_frame(const char* path, PngFrame* frame, PngPixels pixels);
