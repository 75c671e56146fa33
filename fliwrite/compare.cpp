#include "fliwrite/compare.h"

#include <cstring>

#include "fliwrite/scan.h"

namespace {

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

uint16_t count_run(const uint8_t* area, uint16_t limit) {
    if (limit == 0) return 0;
    const uint8_t first = area[0];
    const uint64_t pattern = first * 0x0101010101010101ull;
    return static_cast<uint16_t>(scan_for(
        limit, [area, pattern](uint32_t i) { return scan_load(area + i) ^ pattern; },
        [area, first](uint32_t i) { return area[i] != first; }));
}

uint16_t count_equal_bytes(const uint8_t* a, const uint8_t* b, uint16_t limit) {
    return static_cast<uint16_t>(equal_prefix(a, b, limit));
}

uint16_t count_equal_words(const uint8_t* a, const uint8_t* b, uint16_t word_limit) {
    return static_cast<uint16_t>(equal_prefix(a, b, 2u * word_limit) / 2);
}

uint16_t count_unequal_bytes(const uint8_t* a, const uint8_t* b, uint16_t limit) {
    return static_cast<uint16_t>(scan_for(
        limit, [a, b](uint32_t i) { return scan_zero_bytes(scan_load(a + i) ^ scan_load(b + i)); },
        [a, b](uint32_t i) { return a[i] == b[i]; }));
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
