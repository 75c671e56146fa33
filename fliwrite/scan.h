// Word-wise helpers behind the encoders' block scans: eight bytes are compared at once, and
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
