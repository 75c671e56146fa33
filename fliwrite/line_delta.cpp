#include "fliwrite/line_delta.h"

#include <algorithm>
#include <cstring>

#include "fli/format.h"
#include "fli/screen.h"
#include "fliwrite/byte_run.h"
#include "fliwrite/colours.h"
#include "fliwrite/scan.h"

namespace {

constexpr uint16_t SKIP_MAX = 255;
constexpr int16_t TAIL_LITERAL = 4;   // a row's last few pixels go out as one literal
constexpr uint16_t RUN_OPENS = 4;     // equal bytes that open a run packet
constexpr uint16_t RUN_AGREES = 4;    // agreeing pixels that cut a run short
constexpr uint16_t LITERAL_AGREES = 3;  // agreeing pixels that end a literal
constexpr uint16_t LITERAL_RUN = 4;   // equal bytes that end a literal for a run to take over

uint32_t equal_prefix(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    // A long stretch that does not differ at once mostly agrees whole (an unchanged row,
    // a wide skip); the library's block compare settles that fastest.
    if (limit >= 64) {
        uint64_t first = scan_load(a) ^ scan_load(b);
        if (first != 0) return scan_first_byte(first);
        if (std::memcmp(a, b, limit) == 0) return limit;
    }
    return scan_for(
        limit, [a, b](uint32_t i) { return scan_load(a + i) ^ scan_load(b + i); },
        [a, b](uint32_t i) { return a[i] != b[i]; });
}

}  // namespace

uint16_t count_equal_bytes(const uint8_t* a, const uint8_t* b, uint16_t limit) {
    return static_cast<uint16_t>(equal_prefix(a, b, limit));
}

uint16_t count_equal_words(const uint8_t* a, const uint8_t* b, uint16_t word_limit) {
    return static_cast<uint16_t>(equal_prefix(a, b, 2u * word_limit) / 2);
}

uint16_t find_agreement(const uint8_t* previous, const uint8_t* current, uint16_t window,
                        uint16_t agreement) {
    uint32_t i = 0;
    for (;;) {
        i += count_unequal_bytes(previous + i, current + i, static_cast<uint16_t>(window - i));
        if (i == window) return window;
        if (i + agreement > window) {
            uint32_t rest = window - i;
            return equal_prefix(previous + i, current + i, rest) == rest ? static_cast<uint16_t>(i)
                                                                         : window;
        }
        uint32_t agreeing = equal_prefix(previous + i, current + i, agreement);
        if (agreeing == agreement) return static_cast<uint16_t>(i);
        i += agreeing;
    }
}

uint16_t find_long_run(const uint8_t* area, uint16_t window, uint16_t run) {
    if (window < run) return window;
    if (run <= 1) return 0;
    // The first position at which `run` equal bytes begin within the window is where the
    // first stretch of at least that length begins: a position inside a longer stretch
    // comes after that stretch's start.
    auto word = [area, run](uint32_t i) {
        uint64_t unequal = 0;
        for (uint32_t k = 0; k + 1 < run; ++k) unequal |= scan_load(area + i + k) ^ scan_load(area + i + k + 1);
        return scan_zero_bytes(unequal);
    };
    auto byte = [area, run](uint32_t i) {
        uint32_t k = 1;
        while (k < run && area[i + k] == area[i]) ++k;
        return k == run;
    };
    const uint32_t starts = window - run + 1u;
    const uint32_t at = scan_for(starts, word, byte);
    return at < starts ? static_cast<uint16_t>(at) : window;
}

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
