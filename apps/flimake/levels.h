// Levels of red, green and blue: PNG files have 8 bits of each, the colour map 6.
#pragma once
#include <cstdint>

// A level of 0 to 255 as the nearest of the colour map's levels 0 to 63.
constexpr uint8_t six_bit_level(uint8_t level) {
    return static_cast<uint8_t>((level * 63 + 127) / 255);
}

// A level of 0 to 63 as the 8-bit one it shows as.
constexpr uint8_t eight_bit_level(uint32_t level) {
    return static_cast<uint8_t>(level << 2 | level >> 4);
}
