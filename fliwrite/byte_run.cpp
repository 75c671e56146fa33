#include "fliwrite/byte_run.h"

#include <algorithm>

#include "fli/screen.h"
#include "fliwrite/compare.h"
#include "fliwrite/encode_limits.h"
#include "fliwrite/scan.h"

namespace {

constexpr uint16_t RUN_MIN = 3;

// The first position from `x` on and before `last` (width - 2) at which RUN_MIN equal
// bytes begin, or `last` when there is none. The positions passed over are those at which
// count_run would measure less than RUN_MIN, so they all go into the pending literal.
uint16_t find_triple(const uint8_t* row, uint16_t x, uint16_t last) {
    const uint8_t* from = row + x;
    auto word = [from](uint32_t i) {
        uint64_t second = scan_load(from + i + 1);
        return scan_zero_bytes((scan_load(from + i) ^ second) | (second ^ scan_load(from + i + 2)));
    };
    auto byte = [from](uint32_t i) { return from[i] == from[i + 1] && from[i] == from[i + 2]; };
    return static_cast<uint16_t>(x + scan_for(static_cast<uint32_t>(last - x), word, byte));
}

uint8_t* flush_literal(const uint8_t* start, uint16_t length, uint8_t* out, uint16_t* tally) {
    while (length > 0) {
        uint16_t piece = std::min(length, PACKET_MAX);
        *out++ = static_cast<uint8_t>(256 - piece);
        copy_bytes(start, out, piece);
        out += piece;
        start += piece;
        length = static_cast<uint16_t>(length - piece);
        ++*tally;
    }
    return out;
}

}  // namespace

uint8_t* encode_byte_run_row(const uint8_t* row, uint8_t* out, int16_t width) {
    uint8_t* packet_count = out++;
    uint16_t tally = 0;
    uint16_t x = 0;
    uint16_t literal_start = 0;
    if (width >= RUN_MIN) {
        const uint16_t end = static_cast<uint16_t>(width);
        const uint16_t last = static_cast<uint16_t>(end - RUN_MIN + 1);
        while (x < last) {
            x = find_triple(row, x, last);
            if (x == last) break;
            uint16_t run = count_run(row + x, std::min(static_cast<uint16_t>(end - x), PACKET_MAX));
            out = flush_literal(row + literal_start, static_cast<uint16_t>(x - literal_start), out, &tally);
            *out++ = static_cast<uint8_t>(run);
            *out++ = row[x];
            ++tally;
            x = static_cast<uint16_t>(x + run);
            literal_start = x;
        }
    }
    if (width > 0) out = flush_literal(row + literal_start, static_cast<uint16_t>(width - literal_start), out, &tally);
    *packet_count = static_cast<uint8_t>(tally);
    return out;
}

uint8_t* encode_byte_run(const uint8_t* pixels, uint8_t* out, uint16_t width, uint16_t height) {
    uint32_t total = 0;
    for (uint16_t y = 0; y < height; ++y) {
        uint8_t* row_end = encode_byte_run_row(pixels + static_cast<uint32_t>(y) * width, out,
                                               static_cast<int16_t>(width));
        total += static_cast<uint32_t>(row_end - out);
        out = row_end;
        if (total >= ENCODE_LIMIT) return nullptr;
    }
    if (total % 2 != 0) ++out;
    return out;
}
