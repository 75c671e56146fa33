// The pixels of one packet moved as the decoders of both kinds move them.
#pragma once
#include <cstdint>
#include <cstring>

// A packet moves a few hundred pixels at most, too few for a call of the library's block move
// to pay.
// A literal moves as 16-byte words, the last one overlapping the one before, and a short
// one as two overlapping smaller words; a run is stored as words of its value in the same
// way. No byte outside the packet is written.
template <uint32_t BYTES>
inline void move_word(uint8_t* to, const uint8_t* from) {
    uint8_t word[BYTES];
    std::memcpy(word, from, BYTES);
    std::memcpy(to, word, BYTES);
}

template <uint32_t BYTES>
inline void move_ends(uint8_t* to, const uint8_t* from, uint32_t count) {
    move_word<BYTES>(to, from);
    move_word<BYTES>(to + count - BYTES, from + count - BYTES);
}

inline void copy_packet(uint8_t* to, const uint8_t* from, uint32_t count) {
    if (count > 16) {
        for (uint32_t i = 0; i + 16 < count; i += 16) move_word<16>(to + i, from + i);
        move_word<16>(to + count - 16, from + count - 16);
    } else if (count >= 8) {
        move_ends<8>(to, from, count);
    } else if (count >= 4) {
        move_ends<4>(to, from, count);
    } else if (count > 0) {
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
}

inline void fill_packet(uint8_t* to, uint8_t value, uint32_t count) {
    const uint64_t word = value * 0x0101010101010101ull;
    if (count >= 8) {
        for (uint32_t i = 0; i + 8 < count; i += 8) std::memcpy(to + i, &word, 8);
        std::memcpy(to + count - 8, &word, 8);
    } else if (count >= 4) {
        const uint32_t half = static_cast<uint32_t>(word);
        std::memcpy(to, &half, 4);
        std::memcpy(to + count - 4, &half, 4);
    } else if (count > 0) {
        to[0] = to[count / 2] = to[count - 1] = value;
    }
}
