// A picture enlarged to its place in the window with sharp pixels: each pixel is taken whole
// numbers of times to at least its place, and that is smoothed down to the place, so that a
// place of whole multiples shows the pixels exactly and any other shows them sharp, with at
// most one blended line between two. Rows of the place can be drawn by themselves: those that
// show the rows of the picture that changed.
#pragma once
#include <cstdint>
#include <vector>

// For one place coordinate: the picture coordinates it takes, and how much of the second,
// in 256ths.
struct Tap {
    uint16_t first, second;
    uint16_t weight;
};

struct PictureScale {
    uint16_t width, height;  // of the picture
    int place_width, place_height;
    std::vector<Tap> across, down;
};

PictureScale picture_scale(uint16_t width, uint16_t height, int place_width, int place_height);
// The place's rows that show picture rows `first` to `end` - 1: from `*from` to `*to` - 1.
void rows_showing(const PictureScale& scale, int first, int end, int* from, int* to);
// Draws the place's rows `from` to `to` - 1 of the picture's 0xAARRGGBB texels, row `from`
// at `out`, rows `pitch` pixels apart.
void draw_rows(const PictureScale& scale, const uint32_t* texels, uint32_t* out, int pitch, int from, int to);
