// Word-wise scans behind the encoders' block compares: eight bytes are tested at once, and
// the first byte of interest in a word is found from its bit pattern.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

constexpr uint32_t SCAN_WORD = 8;

inline uint64_t scan_load(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, SCAN_WORD);
    return word;
}

// The high bit of every byte of `word` that is 0, and no other bit; exact per byte (no
// carry crosses from one byte into the next), so it works in either byte order.
inline uint64_t scan_zero_bytes(uint64_t word) {
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((word & low7) + low7) | word | low7);
}

// The index, in memory order, of the first byte of `word` that has a bit set; word != 0.
inline uint32_t scan_first_byte(uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<uint32_t>(std::countr_zero(word)) / 8;
    } else {
        return static_cast<uint32_t>(std::countl_zero(word)) / 8;
    }
}

// The first position below `limit` that holds a byte of interest, or `limit` when none
// does. `word(i)` has bits set in exactly the bytes of interest among the eight from i on;
// `byte(i)` tells whether position i is of interest, for scans shorter than a word. A
// last, partial word is tested as the word that ends at `limit`: the bytes it shares with
// the words before it are known to be of no interest.
template <typename Word, typename Byte>
inline uint32_t scan_for(uint32_t limit, Word word, Byte byte) {
    if (limit < SCAN_WORD) {
        uint32_t i = 0;
        while (i < limit && !byte(i)) ++i;
        return i;
    }
    // One word at a time: scans are mostly short (a run of drawn pixels, a stretch of change)
    // and end where nothing foretells, so words tested in advance are mostly wasted.
    uint32_t i = 0;
    for (; i + SCAN_WORD <= limit; i += SCAN_WORD) {
        uint64_t w = word(i);
        if (w != 0) return i + scan_first_byte(w);
    }
    if (i < limit) {
        uint64_t w = word(limit - SCAN_WORD);
        if (w != 0) return limit - SCAN_WORD + scan_first_byte(w);
    }
    return limit;
}
