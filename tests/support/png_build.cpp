/*
 * Builds a PNG in memory from raw pixels. png_file puts a filter byte before each row, wraps the
 * rows in uncompressed zlib blocks and joins the chunks in file order, while png_chunk adds length
 * and checksum. The pixels must hold at least height times row bytes, as the rows are copied
 * unchecked.
 */
#include "png_build.h"

#include <algorithm>

namespace {

uint32_t crc32(const Bytes& bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        // The subtraction turns the low bit into a mask of all ones or all zeros, so the
        // polynomial is applied only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// zlib data made of stored blocks.
Bytes stored_zlib(const Bytes& raw) {
    Bytes out = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block's length has 16 bits, so 70000 bytes become blocks of 65535 and 4465. The
    // test for 0 gives empty input its one final block.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        size_t length = std::min<size_t>(65535, raw.size() - at);
        bool last = at + length >= raw.size();
        uint16_t n = static_cast<uint16_t>(length);
        out.push_back(last ? 1 : 0);
        out = out + le16(n) + le16(static_cast<uint16_t>(~n));
        out.insert(out.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + length));
        if (last) break;
    }
    return out + be32(b << 16 | a);
}

}  // namespace

uint8_t bytes_per_pixel(PngKind kind) {
    switch (kind) {
    case GREY: return 1;
    case RGB: return 3;
    case PALETTED: return 1;
    case GREY_ALPHA: return 2;
    case RGBA: return 4;
    }
    return 0;
}

Bytes be32(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

Bytes png_chunk(const std::string& type, const Bytes& data) {
    // The CRC covers type and data but not the length.
    Bytes typed = Bytes(type.begin(), type.end()) + data;
    return be32(static_cast<uint32_t>(data.size())) + typed + be32(crc32(typed));
}

Bytes png_signature() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; }

Bytes png_file(const Png& png, const Bytes& extra) {
    Bytes header = be32(png.width) + be32(png.height) + Bytes{8, png.kind, 0, 0, 0};
    size_t row = png.width * bytes_per_pixel(png.kind);
    Bytes raw;
    for (size_t y = 0; y < png.height; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), png.pixels.begin() + static_cast<long>(y * row),
                   png.pixels.begin() + static_cast<long>((y + 1) * row));
    }
    Bytes file = png_signature() + png_chunk("IHDR", header) + extra;
    // The palette has to come before the image data that refers to it.
    if (png.kind == PALETTED) file = file + png_chunk("PLTE", png.palette);
    return file + png_chunk("IDAT", stored_zlib(raw)) + png_chunk("IEND", {});
}
