// PNG files put together byte by byte: pictures in every colour type, stored (uncompressed)
// zlib data, and chunks of any kind, so that tests owe nothing to the decoder's library.
#pragma once
#include <cstdint>
#include <string>

#include "bytes.h"

// PNG colour types.
enum PngKind : uint8_t { GREY = 0, RGB = 2, PALETTED = 3, GREY_ALPHA = 4, RGBA = 6 };

uint8_t bytes_per_pixel(PngKind kind);

// A picture as a PNG file holds it: `pixels` as the colour type lays them out, 8 bits a level.
struct Png {
    uint32_t width = 320, height = 200;
    PngKind kind = RGB;
    Bytes pixels;
    Bytes palette;  // red, green, blue of each entry
};

Bytes be32(uint32_t value);
// A chunk of `type` holding `data`, its CRC correct.
Bytes png_chunk(const std::string& type, const Bytes& data);
Bytes png_signature();
// The whole file; `extra` goes right after the header chunk.
Bytes png_file(const Png& png, const Bytes& extra = {});
