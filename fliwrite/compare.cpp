#include "fliwrite/compare.h"

#include <cstring>

#include "fliwrite/scan.h"

namespace {

constexpr uint32_t BLOCK_BITS = (1u << SCAN_BLOCK) - 1;

uint32_t equal_prefix(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    // A long stretch that does not differ at once mostly agrees whole (an unchanged row,
    // a wide skip); the library's block compare settles that fastest.
    if (limit >= 64) {
        const uint32_t first = ~equal_positions(a, b) & BLOCK_BITS;
        if (first != 0) return static_cast<uint32_t>(std::countr_zero(first));
        if (std::memcmp(a, b, limit) == 0) return limit;
    }
    return scan_for(
        limit, [a, b](uint32_t i) { return ~equal_positions(a + i, b + i) & BLOCK_BITS; },
        [a, b](uint32_t i) { return a[i] != b[i]; });
}

}  // namespace

uint16_t count_run(const uint8_t* area, uint16_t limit) {
    if (limit == 0) return 0;
    const uint8_t first = area[0];
    return static_cast<uint16_t>(scan_for(
        limit, [area, first](uint32_t i) { return ~positions_holding(area + i, first) & BLOCK_BITS; },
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
        limit, [a, b](uint32_t i) { return equal_positions(a + i, b + i); },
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
    auto block = [area, run](uint32_t i) {
        uint32_t equal = BLOCK_BITS;
        for (uint32_t k = 0; k + 1 < run; ++k) equal &= equal_positions(area + i + k, area + i + k + 1);
        return equal;
    };
    auto byte = [area, run](uint32_t i) {
        uint32_t k = 1;
        while (k < run && area[i + k] == area[i]) ++k;
        return k == run;
    };
    const uint32_t starts = window - run + 1u;
    const uint32_t at = scan_for(starts, block, byte);
    return at < starts ? static_cast<uint16_t>(at) : window;
}
