// The scans beneath the encoders' searches. Sixteen pixels are compared at once, into a mask
// of one bit for each; the block compares run over such masks, and a row's stretches of equal
// pixels are found from its masks kept as 64-bit words.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr uint32_t SCAN_BLOCK = 16;

#if defined(__SSE2__)
inline __m128i load_block(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
#endif

// Bit k set where a[k] == b[k], for k below SCAN_BLOCK.
inline uint32_t equal_positions(const uint8_t* a, const uint8_t* b) {
#if defined(__SSE2__)
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load_block(a), load_block(b))));
#else
    uint32_t bits = 0;
    for (uint32_t k = 0; k < SCAN_BLOCK; ++k) bits |= static_cast<uint32_t>(a[k] == b[k]) << k;
    return bits;
#endif
}

// Bit k set where area[k] == value, for k below SCAN_BLOCK.
inline uint32_t positions_holding(const uint8_t* area, uint8_t value) {
#if defined(__SSE2__)
    const __m128i values = _mm_set1_epi8(static_cast<char>(value));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load_block(area), values)));
#else
    uint32_t bits = 0;
    for (uint32_t k = 0; k < SCAN_BLOCK; ++k) bits |= static_cast<uint32_t>(area[k] == value) << k;
    return bits;
#endif
}

// Bit k set where the pair of bytes 2k, 2k + 1 of `a` equals that of `b`, for k below
// SCAN_BLOCK: 2 * SCAN_BLOCK bytes are compared.
inline uint32_t equal_pair_positions(const uint8_t* a, const uint8_t* b) {
#if defined(__SSE2__)
    const __m128i low = _mm_cmpeq_epi16(load_block(a), load_block(b));
    const __m128i high = _mm_cmpeq_epi16(load_block(a + SCAN_BLOCK), load_block(b + SCAN_BLOCK));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
#else
    uint32_t bits = 0;
    for (uint32_t k = 0; k < SCAN_BLOCK; ++k)
        bits |= static_cast<uint32_t>(a[2 * k] == b[2 * k] && a[2 * k + 1] == b[2 * k + 1]) << k;
    return bits;
#endif
}

// Whether a[i] == b[i] anywhere below `count`. Only the answer is wanted, so the compares of
// four blocks are gathered before a mask is taken.
inline bool any_equal(const uint8_t* a, const uint8_t* b, uint32_t count) {
    uint32_t i = 0;
#if defined(__SSE2__)
    if (count >= SCAN_BLOCK) {
        auto equal = [a, b](uint32_t at) { return _mm_cmpeq_epi8(load_block(a + at), load_block(b + at)); };
        for (; i + 4 * SCAN_BLOCK <= count; i += 4 * SCAN_BLOCK) {
            const __m128i seen =
                _mm_or_si128(_mm_or_si128(equal(i), equal(i + 16)), _mm_or_si128(equal(i + 32), equal(i + 48)));
            if (_mm_movemask_epi8(seen) != 0) return true;
        }
        __m128i seen = equal(count - SCAN_BLOCK);
        for (; i + SCAN_BLOCK <= count; i += SCAN_BLOCK) seen = _mm_or_si128(seen, equal(i));
        return _mm_movemask_epi8(seen) != 0;
    }
#endif
    for (; i < count; ++i) {
        if (a[i] == b[i]) return true;
    }
    return false;
}

// Whether the pair of bytes 2i, 2i + 1 is the same in both areas for any i below `count`.
inline bool any_equal_pair(const uint8_t* a, const uint8_t* b, uint32_t count) {
    uint32_t i = 0;
#if defined(__SSE2__)
    constexpr uint32_t BLOCK_PAIRS = SCAN_BLOCK / 2;
    if (count >= BLOCK_PAIRS) {
        auto equal = [a, b](uint32_t at) { return _mm_cmpeq_epi16(load_block(a + 2 * at), load_block(b + 2 * at)); };
        for (; i + 4 * BLOCK_PAIRS <= count; i += 4 * BLOCK_PAIRS) {
            const __m128i seen = _mm_or_si128(_mm_or_si128(equal(i), equal(i + BLOCK_PAIRS)),
                                              _mm_or_si128(equal(i + 2 * BLOCK_PAIRS), equal(i + 3 * BLOCK_PAIRS)));
            if (_mm_movemask_epi8(seen) != 0) return true;
        }
        __m128i seen = equal(count - BLOCK_PAIRS);
        for (; i + BLOCK_PAIRS <= count; i += BLOCK_PAIRS) seen = _mm_or_si128(seen, equal(i));
        return _mm_movemask_epi8(seen) != 0;
    }
#endif
    for (; i < count; ++i) {
        if (a[2 * i] == b[2 * i] && a[2 * i + 1] == b[2 * i + 1]) return true;
    }
    return false;
}

// The 64 bits of the four blocks from i on.
template <typename Block>
inline uint64_t four_blocks(Block block, uint32_t i) {
    return block(i) | uint64_t{block(i + 16)} << 16 | uint64_t{block(i + 32)} << 32 | uint64_t{block(i + 48)} << 48;
}

// The first position below `limit` that is of interest, or `limit` when none is. `block(i)`
// has bits set for exactly the positions of interest among the 16 from i on; `byte(i)` tells
// whether position i is of interest, for scans shorter than a block. Four blocks are tested
// at once, and a last, partial block is tested as the block that ends at `limit`: the
// positions it shares with the blocks before it are known to be of no interest.
template <typename Block, typename Byte>
inline uint32_t scan_for(uint32_t limit, Block block, Byte byte) {
    if (limit < SCAN_BLOCK) {
        uint32_t i = 0;
        while (i < limit && !byte(i)) ++i;
        return i;
    }
    uint32_t i = 0;
    for (; i + 4 * SCAN_BLOCK <= limit; i += 4 * SCAN_BLOCK) {
        const uint64_t bits = four_blocks(block, i);
        if (bits != 0) return i + static_cast<uint32_t>(std::countr_zero(bits));
    }
    for (; i + SCAN_BLOCK <= limit; i += SCAN_BLOCK) {
        const uint32_t bits = block(i);
        if (bits != 0) return i + static_cast<uint32_t>(std::countr_zero(bits));
    }
    if (i < limit) {
        const uint32_t bits = block(limit - SCAN_BLOCK);
        if (bits != 0) return limit - SCAN_BLOCK + static_cast<uint32_t>(std::countr_zero(bits));
    }
    return limit;
}

// One bit for each position of a row of up to INT16_MAX pixels: position p is bit p % 64 of
// word p / 64. The words after the positions are clear, one more than the row needs.
struct RowBits {
    uint64_t word[32768 / 64 + 2];
};

// Sets the bits of positions 0 to count - 1 from `block(i)` (the bits of the 16 positions
// from i on, asked only where i + 16 <= count) or from `byte(i)` for a row too short for a
// block, and clears the words after them. The last, partial word is taken from the blocks
// that end at `count`.
template <typename Block, typename Byte>
inline void mark_positions(RowBits& bits, uint32_t count, Block block, Byte byte) {
    uint32_t w = 0;
    uint32_t i = 0;
    for (; i + 64 <= count; i += 64) bits.word[w++] = four_blocks(block, i);
    uint64_t last = 0;
    if (i < count && count >= 64) {
        last = four_blocks(block, count - 64) >> (i - (count - 64));
    } else if (i < count) {
        uint32_t k = 0;
        for (; k + SCAN_BLOCK <= count; k += SCAN_BLOCK) last |= uint64_t{block(k)} << k;
        if (k < count && count >= SCAN_BLOCK) {
            last |= uint64_t{block(count - SCAN_BLOCK) >> (k - (count - SCAN_BLOCK))} << k;
        } else {
            for (; k < count; ++k) last |= uint64_t{byte(k)} << k;
        }
    }
    bits.word[w] = last;
    bits.word[w + 1] = 0;
}

// The bits of positions 0 to 63 that lie below `count`, from `block` and `byte` as
// mark_positions takes them, for a stretch marked 64 positions at a time. Fewer positions take
// only the blocks they need, the last of them the one that ends at `count`.
template <typename Block, typename Byte>
inline uint64_t first_positions(uint32_t count, Block block, Byte byte) {
    if (count >= 64) return four_blocks(block, 0);
    uint64_t bits = 0;
    uint32_t i = 0;
    for (; i + SCAN_BLOCK <= count; i += SCAN_BLOCK) bits |= uint64_t{block(i)} << i;
    if (i < count && count >= SCAN_BLOCK) {
        bits |= uint64_t{block(count - SCAN_BLOCK) >> (i - (count - SCAN_BLOCK))} << i;
    } else {
        for (; i < count; ++i) bits |= uint64_t{byte(i)} << i;
    }
    return bits;
}

// Bit x set where pixel x of a row of `width` equals pixel x + 1.
inline void mark_repeats(RowBits& repeats, const uint8_t* row, uint32_t width) {
    mark_positions(
        repeats, width > 0 ? width - 1 : 0, [row](uint32_t i) { return equal_positions(row + i, row + i + 1); },
        [row](uint32_t i) { return row[i] == row[i + 1]; });
}

// Calls visit(start, stop) for each stretch of at least `least` (2 to 64) equal pixels in a
// row of `width`, in order, `stop` being the place after its last pixel. Bit x of `repeats`
// tells whether pixel x equals pixel x + 1 (mark_repeats). The pixels that begin `least`
// equal ones lie in unbroken series, one for each stretch, which begins with its series and
// ends least - 1 pixels after it. The series are found a word at a time, so no stretch needs
// a search of its own.
template <uint32_t least, typename Visit>
inline void for_each_stretch(const RowBits& repeats, uint32_t width, Visit visit) {
    uint64_t before = 0;  // the starts of the word before, whose top bit tells of the position before
    uint32_t start = 0;
    bool open = false;  // whether a stretch has begun and not ended
    for (uint32_t k = 0; 64 * k < width; ++k) {
        uint64_t starts = repeats.word[k];
        for (uint32_t shift = 1; shift + 1 < least; ++shift) {
            starts &= repeats.word[k] >> shift | repeats.word[k + 1] << (64 - shift);
        }
        // Where a series begins or ends: the two alternate along the row.
        for (uint64_t edges = starts ^ (starts << 1 | before >> 63); edges != 0; edges &= edges - 1) {
            const uint32_t x = 64 * k + static_cast<uint32_t>(std::countr_zero(edges));
            if (open) visit(start, x + least - 1);
            start = x;
            open = !open;
        }
        before = starts;
    }
}

// Copies the pixels of a literal packet. Literals are mostly a few pixels long, shorter than
// a call to the library's block copy takes to decide how to copy them.
inline void copy_literal(const uint8_t* from, uint8_t* to, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) to[i] = from[i];
}
