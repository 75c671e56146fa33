#include "fliwrite/byte_run.h"

#include <algorithm>

#include "fli/screen.h"
#include "fliwrite/scan.h"

namespace {

constexpr uint16_t RUN_MIN = 3;

// The first position from `x` on and before `last` (width - 2) at which RUN_MIN equal
// bytes begin, or `last` when there is none. The positions passed over are those at which
// count_run would measure less than RUN_MIN, so they all go into the pending literal.
uint16_t find_triple(const uint8_t* row, uint16_t x, uint16_t last) {
    while (x + SCAN_WORD <= last) {
        uint64_t first = scan_load(row + x);
        uint64_t second = scan_load(row + x + 1);
        uint64_t third = scan_load(row + x + 2);
        uint64_t equal = scan_zero_bytes((first ^ second) | (second ^ third));
        if (equal != 0) return static_cast<uint16_t>(x + scan_first_byte(equal));
        x = static_cast<uint16_t>(x + SCAN_WORD);
    }
    while (x < last && !(row[x] == row[x + 1] && row[x] == row[x + 2])) ++x;
    return x;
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

uint16_t count_run(const uint8_t* area, uint16_t limit) {
    if (limit == 0) return 0;
    const uint64_t pattern = area[0] * 0x0101010101010101ull;
    uint16_t i = 0;
    while (limit - i >= static_cast<int32_t>(SCAN_WORD)) {
        uint64_t differ = scan_load(area + i) ^ pattern;
        if (differ != 0) return static_cast<uint16_t>(i + scan_first_byte(differ));
        i = static_cast<uint16_t>(i + SCAN_WORD);
    }
    while (i < limit && area[i] == area[0]) ++i;
    return i;
}

uint8_t* encode_byte_run_row(const uint8_t* row, uint8_t* out, int16_t width) {
    uint8_t* packet_count = out++;
    uint16_t tally = 0;
    uint16_t x = 0;
    uint16_t literal = 0;
    if (width >= RUN_MIN) {
        const uint16_t end = static_cast<uint16_t>(width);
        const uint16_t last = static_cast<uint16_t>(end - RUN_MIN + 1);
        while (x < last) {
            x = find_triple(row, x, last);
            if (x == last) break;
            uint16_t run = count_run(row + x, std::min(static_cast<uint16_t>(end - x), PACKET_MAX));
            out = flush_literal(row + literal, static_cast<uint16_t>(x - literal), out, &tally);
            *out++ = static_cast<uint8_t>(run);
            *out++ = row[x];
            ++tally;
            x = static_cast<uint16_t>(x + run);
            literal = x;
        }
    }
    if (width > 0) out = flush_literal(row + literal, static_cast<uint16_t>(width - literal), out, &tally);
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
