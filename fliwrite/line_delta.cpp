#include "fliwrite/line_delta.h"

#include <algorithm>

#include "fli/format.h"
#include "fli/screen.h"
#include "fliwrite/compare.h"
#include "fliwrite/encode_limits.h"

namespace {

constexpr uint16_t SKIP_MAX = 255;
constexpr int16_t TAIL_LITERAL = 4;   // a row's last few pixels go out as one literal
constexpr uint16_t RUN_OPENS = 4;     // equal bytes that open a run packet
constexpr uint16_t RUN_AGREES = 4;    // agreeing pixels that cut a run short
constexpr uint16_t LITERAL_AGREES = 3;  // agreeing pixels that end a literal
constexpr uint16_t LITERAL_RUN = 4;   // equal bytes that end a literal for a run to take over

}  // namespace

uint8_t* encode_line_delta_row(const uint8_t* previous, const uint8_t* current, uint8_t* out,
                               int16_t width) {
    uint8_t* packet_count = out++;
    uint16_t tally = 0;
    uint16_t x = 0;
    int32_t n = width;
    while (n > 0) {
        uint16_t skip = count_equal_bytes(previous + x, current + x, static_cast<uint16_t>(n));
        n -= skip;
        if (n == 0) break;
        // A skip longer than one byte holds costs a packet that rewrites one agreeing pixel.
        while (skip > SKIP_MAX) {
            *out++ = SKIP_MAX;
            *out++ = 1;
            *out++ = current[x + SKIP_MAX];
            ++tally;
            x = static_cast<uint16_t>(x + SKIP_MAX + 1);
            skip = static_cast<uint16_t>(skip - SKIP_MAX - 1);
        }
        *out++ = static_cast<uint8_t>(skip);
        x = static_cast<uint16_t>(x + skip);
        ++tally;
        if (n <= TAIL_LITERAL) {
            *out++ = static_cast<uint8_t>(n);
            copy_bytes(current + x, out, static_cast<uint16_t>(n));
            out += n;
            break;
        }
        const uint16_t window = static_cast<uint16_t>(std::min<int32_t>(n, PACKET_MAX));
        uint16_t length = count_run(current + x, window);
        if (length >= RUN_OPENS) {
            length = std::min(length, find_agreement(previous + x, current + x, length, RUN_AGREES));
            *out++ = static_cast<uint8_t>(256 - length);
            *out++ = current[x];
        } else {
            uint16_t changed = find_agreement(previous + x, current + x, window, LITERAL_AGREES);
            length = find_long_run(current + x, changed, LITERAL_RUN);
            *out++ = static_cast<uint8_t>(length);
            copy_bytes(current + x, out, length);
            out += length;
        }
        x = static_cast<uint16_t>(x + length);
        n -= length;
    }
    *packet_count = static_cast<uint8_t>(tally);
    return out;
}

uint8_t* encode_line_delta(const uint8_t* previous, const uint8_t* current, uint8_t* out,
                           uint16_t width, uint16_t height) {
    const uint16_t words = width / 2;
    auto unchanged = [&](uint16_t y) {
        uint32_t start = static_cast<uint32_t>(y) * width;
        return count_equal_words(previous + start, current + start, words) == words;
    };
    uint16_t first = 0;
    while (first < height && unchanged(first)) ++first;
    if (first == height) return out + 2;

    write_u16(out, first);
    uint8_t* place = out + 4;
    uint8_t* data_end = place;
    uint16_t last_changed = 0;
    uint32_t total = 0;
    for (uint16_t y = first; y < height; ++y) {
        uint8_t* row_start = place;
        if (y != first && unchanged(y)) {
            *place++ = 0;
        } else {
            uint32_t start = static_cast<uint32_t>(y) * width;
            place = encode_line_delta_row(previous + start, current + start, place,
                                          static_cast<int16_t>(width));
            last_changed = static_cast<uint16_t>(y - first + 1);
            data_end = place;
        }
        // The 0 bytes of unchanged rows after the last changed one count here, though
        // they are dropped from the data below.
        total += static_cast<uint32_t>(place - row_start);
        if (total >= ENCODE_LIMIT) return nullptr;
    }
    write_u16(out + 2, last_changed);
    if ((data_end - out) % 2 != 0) ++data_end;
    return data_end;
}
