/*
 * Packs a picture row by row, each row a packet count and then its run and literal packets. The
 * row encoder turns stretches of equal pixels into runs and flushes the pixels pending before each
 * one first, so packets leave in pixel order. The picture encoders start each row where the one
 * before it ended.
 */
#include "fliwrite/byte_run.h"

#include <algorithm>

#include "fliwrite/encode_limits.h"
#include "fliwrite/scan.h"

namespace {

// Two equal pixels cost 2 bytes as a run, no fewer than inside a literal.
constexpr uint16_t RUN_MIN = 3;

// Writes the pending literal as packets of at most PACKET_MAX pixels; returns how many.
uint32_t flush_literal(const uint8_t* start, uint32_t length, uint8_t*& out) {
    uint32_t packets = 0;
    while (length > 0) {
        // Literals carry the negative count here, the reverse of the line delta's: 130 pixels give
        // count bytes 129 (-127) and 253 (-3).
        const uint32_t piece = std::min<uint32_t>(length, PACKET_MAX);
        *out++ = static_cast<uint8_t>(256 - piece);
        copy_literal(start, out, piece);
        out += piece;
        start += piece;
        length -= piece;
        ++packets;
    }
    return packets;
}

}  // namespace

uint8_t* encode_byte_run_row(const uint8_t* row, uint8_t* out, int16_t width) {
    uint8_t* packet_count = out++;
    uint32_t tally = 0;
    uint32_t literal_start = 0;
    const uint32_t end = width > 0 ? static_cast<uint16_t>(width) : 0;
    if (end >= RUN_MIN) {
        RowBits repeats;
        mark_repeats(repeats, row, end);
        // A stretch of more than PACKET_MAX equal pixels goes out as runs of PACKET_MAX and a
        // last, shorter run; a rest too short for a run joins the literal after it.
        for_each_stretch<RUN_MIN>(repeats, end, [&](uint32_t x, uint32_t stop) {
            if (x != literal_start) tally += flush_literal(row + literal_start, x - literal_start, out);
            // 300 equal pixels give runs of 127, 127 and 46; 128 give one run of 127 and leave a
            // pixel to the next literal.
            uint32_t length = stop - x;
            for (; length > PACKET_MAX; length -= PACKET_MAX, x += PACKET_MAX) {
                *out++ = PACKET_MAX;
                *out++ = row[x];
                ++tally;
            }
            if (length >= RUN_MIN) {
                *out++ = static_cast<uint8_t>(length);
                *out++ = row[x];
                ++tally;
                x = stop;
            }
            literal_start = x;
        });
    }
    tally += flush_literal(row + literal_start, end - literal_start, out);
    *packet_count = static_cast<uint8_t>(tally);
    return out;
}

uint8_t* encode_byte_run(const uint8_t* pixels, uint8_t* out, uint16_t width, uint16_t height) {
    uint8_t* end = encode_byte_run_unpadded(pixels, out, width, height);
    return end != nullptr && (end - out) % 2 != 0 ? end + 1 : end;
}

uint8_t* encode_byte_run_unpadded(const uint8_t* pixels, uint8_t* out, uint16_t width, uint16_t height) {
    uint32_t total = 0;
    for (uint16_t y = 0; y < height; ++y) {
        uint8_t* row_end = encode_byte_run_row(pixels + static_cast<uint32_t>(y) * width, out,
                                               static_cast<int16_t>(width));
        total += static_cast<uint32_t>(row_end - out);
        out = row_end;
        // Tested only once a row is written, so the buffer needs room for a row beyond the limit.
        if (total >= ENCODE_LIMIT) return nullptr;
    }
    return out;
}
