// A PNG frame's picture decoded from its file in memory. It touches nothing but memory, so
// frames are decoded on any core, side by side.
#pragma once
#include <cstdint>

#include "apps/flimake/levels.h"
#include "apps/flimake/png_file.h"
#include "fli/format.h"

// With a palette, `pixels` receives the palette's indices and `colour_map` its colours at the
// colour map's levels (black past the PNG's palette); otherwise red, green and blue for each
// pixel, grey made colour and alpha laid on black. `pixels` has room for 4 bytes a pixel.
PngResult decode_png(const PngFile* png, uint8_t* pixels, uint8_t colour_map[FLI_COLOUR_MAP_BYTES], Levels levels,
                     char problem[PNG_PROBLEM_BYTES]);
