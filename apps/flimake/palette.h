// One colour map for every truecolour frame of an animation, so that frames differ only
// where their pictures do: the colours of all frames are counted at the colour map's own
// levels, a palette of at most 256 colours is chosen from the counts, and each picture is
// then put into it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "apps/flimake/levels.h"
#include "fli/format.h"

// A colour's key: its red, green and blue at the colour map's levels, side by side.
constexpr uint32_t SIX_BIT_COLOURS = 1 << 18;
constexpr uint32_t EIGHT_BIT_COLOURS = 1 << 24;

// Counts of 6-bit colours (1 MiB) are each worker's own and added up at the end; there are
// 64 MiB of 8-bit ones, so the workers count into one table side by side. Only the pages of
// the colours met take memory.
struct ColourCounts {
    Levels levels;
    uint32_t* of;  // by key; an 8-bit count stops at UINT32_MAX, 32767 frames fit a 6-bit one
};

struct Palette {
    Levels levels;
    uint8_t colour_map[FLI_COLOUR_MAP_BYTES];  // at the levels
    uint8_t shown[FLI_COLOUR_MAP_BYTES];       // as 8-bit levels
    uint16_t colours;
    uint16_t* nearest;  // by key, 1 + the entry nearest the colour once it is found, 0 before
};

// False when there is no memory for the table.
bool colour_counts_alloc(ColourCounts* counts, Levels levels);
void colour_counts_free(ColourCounts* counts);
// One picture of `pixels` pixels, 3 bytes each. Counts of 8-bit levels may be added to from
// any number of threads at once.
void count_colours(ColourCounts* counts, const uint8_t* rgb, uint32_t pixels);
void add_counts(ColourCounts* sum, const ColourCounts* counts);
// False when no palette could be made (out of memory).
bool choose_palette(const ColourCounts* counts, Palette* palette);
void palette_free(Palette* palette);
// What dithering a picture `width` pixels wide needs: `misses` of this many.
size_t dither_room(uint32_t width);
// Each pixel becomes the nearest colour map entry; dithering, when there is room for it in
// `misses`, spreads what each one misses over its neighbours below and to the right.
// Pictures may be put into one palette side by side.
void map_to_palette(Palette* palette, const uint8_t* rgb, uint32_t width, uint32_t height, uint8_t* indices,
                    int* misses);
