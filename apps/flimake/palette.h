// One colour map for every truecolour frame of an animation, so that frames differ only
// where their pictures do: the colours of all frames are counted at the colour map's own
// 6-bit levels, a palette of at most 256 colours is chosen from the counts, and each
// picture is then put into it.
#pragma once
#include <cstdint>

#include "fli/format.h"

constexpr uint32_t SIX_BIT_COLOURS = 1 << 18;

struct ColourCounts {
    uint32_t of[SIX_BIT_COLOURS];  // by red << 12 | green << 6 | blue, each 0 to 63; 32767 frames fit
    bool any;
};

struct Palette {
    uint8_t colour_map[FLI_COLOUR_MAP_BYTES];
    uint8_t shown[FLI_COLOUR_MAP_BYTES];  // the colour map's levels as 8-bit ones
    uint16_t colours;
    uint16_t nearest[SIX_BIT_COLOURS];  // entry for each 6-bit colour, found when first needed
};

void count_colours(ColourCounts* counts, const uint8_t* rgb);  // one picture, 3 bytes a pixel
void add_counts(ColourCounts* sum, const ColourCounts* counts);
// False when no palette could be made (out of memory).
bool choose_palette(const ColourCounts* counts, Palette* palette);
// Each pixel becomes the nearest colour map entry; dithering spreads what each one misses
// over its neighbours below and to the right. Pictures may be put into one palette side by
// side.
void map_to_palette(Palette* palette, const uint8_t* rgb, uint8_t* indices, bool dither);
