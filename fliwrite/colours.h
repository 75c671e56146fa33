// The colour encoders: colour-chunk data for a whole colour map, or for the entries that
// differ between a previous and a current one.
#pragma once
#include <cstdint>

#include "fli/format.h"

// One packet per stretch of changed entries. Returns the place after the data and its pad
// byte (counted, not written), or the place 2 bytes on, nothing written, when no entry
// differs.
uint8_t* encode_colour_delta(const uint8_t* previous, const uint8_t* current, uint8_t* out,
                             uint16_t entries);
// The same but for the pad byte, for a writer that writes it.
uint8_t* encode_colour_delta_unpadded(const uint8_t* previous, const uint8_t* current, uint8_t* out,
                                      uint16_t entries);
// One packet of all 256 entries; returns the place COLOUR_MAP_DATA bytes on.
uint8_t* encode_all_colours(uint8_t* out, const uint8_t* colour_map);
