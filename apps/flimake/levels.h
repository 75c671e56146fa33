// Levels of red, green and blue: PNG files have 8 bits of each, an FLI's colour map 6 and an
// FLC's 8.
#pragma once
#include <cstdint>

enum Levels : uint8_t { SIX_BIT_LEVELS, EIGHT_BIT_LEVELS };

// A level of 0 to 255 as the nearest of the colour map's levels 0 to 63.
constexpr uint8_t six_bit_level(uint8_t level) {
    return static_cast<uint8_t>((level * 63 + 127) / 255);
}

// A level of 0 to 63 as the 8-bit one it shows as.
constexpr uint8_t eight_bit_level(uint32_t level) {
    return static_cast<uint8_t>(level << 2 | level >> 4);
}

// A PNG's level as a colour map of `levels` holds it, and a colour map's level as it shows.
constexpr uint8_t map_level(Levels levels, uint8_t level) {
    return levels == SIX_BIT_LEVELS ? six_bit_level(level) : level;
}
constexpr uint8_t shown_level(Levels levels, uint8_t level) {
    return levels == SIX_BIT_LEVELS ? eight_bit_level(level) : level;
}
