#include "fliwrite/word_delta.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "fli/format.h"
#include "fliwrite/compare.h"
#include "fliwrite/encode_limits.h"
#include "fliwrite/scan.h"

namespace {

// A packet gives way to a skip where two pairs agree with the previous picture (a new packet
// costs what they would), and a literal to a run packet where three equal pairs begin.
constexpr uint32_t SKIP_MAX = 255;
constexpr uint32_t RUN_OPENS = 3;           // equal pairs that open a run packet
constexpr uint32_t LINE_SKIP_MAX = 0x4000;  // -0x4000 is the most negative word with top bits 11

// Lines are scanned a word of eight bytes (four pairs) at a time.
constexpr uint32_t WORD = 8;

uint64_t load_word(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, WORD);
    return word;
}

// The high bit of every byte of `word` that is 0, and no other bit.
uint64_t zero_bytes_of(uint64_t word) {
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((word & low7) + low7) | word | low7);
}

// The index, in memory order, of the first byte of `word` that has a bit set; word != 0.
uint32_t first_byte_of(uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) return static_cast<uint32_t>(std::countr_zero(word)) / 8;
    else return static_cast<uint32_t>(std::countl_zero(word)) / 8;
}

// The top bit of every 16-bit lane of `word` that is 0, and no other bit.
uint64_t zero_pairs(uint64_t word) {
    constexpr uint64_t low15 = 0x7FFF7FFF7FFF7FFFull;
    return ~(((word & low15) + low15) | word | low15);
}

// The bytes of a loaded word that lie at even offsets from its first, in memory order.
constexpr uint64_t EVEN_BYTES = std::endian::native == std::endian::little ? 0x00FF00FF00FF00FFull : 0xFF00FF00FF00FF00ull;

bool same_pair(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1]; }

// A stretch of a line in whole pairs, in both pictures.
struct Pairs {
    const uint8_t* previous;
    const uint8_t* current;
    uint32_t count;

    const uint8_t* old_pair(uint32_t i) const { return previous + 2 * i; }
    const uint8_t* new_pair(uint32_t i) const { return current + 2 * i; }
    // Two pairs from `i` on agree with the previous picture, or the one that ends the stretch.
    bool agrees_at(uint32_t i) const {
        return same_pair(old_pair(i), new_pair(i)) && (i + 1 == count || same_pair(old_pair(i + 1), new_pair(i + 1)));
    }
    // Three equal pairs from `i` on.
    bool run_at(uint32_t i) const {
        return i + 3 <= count && same_pair(new_pair(i), new_pair(i + 1)) && same_pair(new_pair(i + 1), new_pair(i + 2));
    }
};

// The word whose lane k is lane k + 1 of `word` followed by `following`, in memory order.
uint64_t next_pairs(uint64_t word, uint64_t following) {
    if constexpr (std::endian::native == std::endian::little) return word >> 16 | following << 48;
    else return word << 16 | following >> 48;
}

// The first pair from `i` on and before `end` at which a packet gives way to a skip, or with
// `runs` to a run packet too; `end` when there is none. Four pairs are tested at once, each
// word of both pictures loaded once, while the stretch has the four pairs beyond them.
uint32_t first_end(const Pairs& pairs, uint32_t i, uint32_t end, bool runs) {
    if (i + 8 <= pairs.count && i < end) {
        uint64_t old_word = load_word(pairs.old_pair(i)), new_word = load_word(pairs.new_pair(i));
        uint64_t agree = zero_pairs(old_word ^ new_word);
        for (; i < end && i + 8 <= pairs.count; i += 4) {
            const uint64_t old_next = load_word(pairs.old_pair(i + 4)), new_next = load_word(pairs.new_pair(i + 4));
            const uint64_t agree_next = zero_pairs(old_next ^ new_next);
            uint64_t stop = agree & next_pairs(agree, agree_next);
            if (runs) {
                // Lane k: pair k equals pair k + 1; of the next word only its first lane is used.
                const uint64_t equal = zero_pairs(new_word ^ next_pairs(new_word, new_next));
                const uint64_t equal_next = zero_pairs(new_next ^ next_pairs(new_next, 0));
                stop |= equal & next_pairs(equal, equal_next);
            }
            if (stop != 0) return std::min(end, i + first_byte_of(stop) / 2);
            old_word = old_next;
            new_word = new_next;
            agree = agree_next;
        }
    }
    for (; i < end; ++i)
        if (pairs.agrees_at(i) || (runs && pairs.run_at(i))) return i;
    return end;
}

// The pairs from `i` on, no further than `limit`, equal to pair `i`.
uint32_t pair_run(const Pairs& pairs, uint32_t i, uint32_t limit) {
    const uint8_t* from = pairs.new_pair(i);
    uint8_t pattern[SCAN_BLOCK];
    for (uint32_t k = 0; k < SCAN_BLOCK; ++k) pattern[k] = from[k % 2];
    // Blocks are asked for at even offsets, where the pattern's pairs line up with the row's.
    const uint32_t unequal = scan_for(
        2 * limit, [from, &pattern](uint32_t at) { return ~equal_positions(from + at, pattern) & 0xFFFFu; },
        [from](uint32_t at) { return from[at] != from[at % 2]; });
    return unequal / 2;
}

// The first even column below `width` at which both rows agree; `width` when there is none.
uint32_t first_even_agreement(const uint8_t* previous, const uint8_t* current, uint32_t width) {
    uint32_t i = 0;
    for (; i + WORD <= width; i += WORD) {
        uint64_t agree = zero_bytes_of(load_word(previous + i) ^ load_word(current + i)) & EVEN_BYTES;
        if (agree != 0) return i + first_byte_of(agree);
    }
    for (; i < width; i += 2)
        if (previous[i] == current[i]) return i;
    return width;
}

// A line's packets as they are written: the place, their tally, the column the last one ended
// at, and the current row, whose pixels a long skip writes again.
struct Packets {
    uint8_t* out;
    uint16_t tally;
    uint32_t column;
    const uint8_t* row;
};

// A skip longer than one byte holds costs a packet that writes two agreeing pixels again.
void start_packet(Packets* p, uint32_t at) {
    uint32_t skip = at - p->column;
    while (skip > SKIP_MAX) {
        const uint32_t filler = std::min(SKIP_MAX, skip - 2);
        *p->out++ = static_cast<uint8_t>(filler);
        *p->out++ = 1;
        std::memcpy(p->out, p->row + p->column + filler, 2);
        p->out += 2;
        ++p->tally;
        p->column += filler + 2;
        skip -= filler + 2;
    }
    *p->out++ = static_cast<uint8_t>(skip);
    ++p->tally;
}

// The packets for a stretch of pairs that starts at column `base`, of which the first `equal`
// are known to agree.
void encode_pairs(const Pairs& pairs, uint32_t base, uint32_t equal, Packets* p) {
    uint32_t x = equal;
    for (;;) {
        // Packets mostly follow one another with no skip between them.
        if (x < pairs.count && same_pair(pairs.old_pair(x), pairs.new_pair(x)))
            x += count_equal_words(pairs.old_pair(x), pairs.new_pair(x), static_cast<uint16_t>(pairs.count - x));
        if (x == pairs.count) return;
        start_packet(p, base + 2 * x);
        const uint32_t window = std::min<uint32_t>(PACKET_MAX, pairs.count - x);
        const uint32_t run = pair_run(pairs, x, window);
        uint32_t length;
        if (run >= RUN_OPENS) {
            length = first_end(pairs, x, x + run, false) - x;
            *p->out++ = static_cast<uint8_t>(256 - length);
            std::memcpy(p->out, pairs.new_pair(x), 2);
            p->out += 2;
        } else {
            length = first_end(pairs, x, x + window, true) - x;
            *p->out++ = static_cast<uint8_t>(length);
            std::memcpy(p->out, pairs.new_pair(x), 2 * length);
            p->out += 2 * length;
        }
        x += length;
        p->column = base + 2 * x;
    }
}

// A changed line whose first `equal` pixels agree: its packet count and packets; null when
// pairs cannot cover it.
uint8_t* encode_line(const uint8_t* previous, const uint8_t* current, uint16_t width, uint32_t equal, uint8_t* out) {
    // The pixel left out: none in a line of even width, else an agreeing one at an even column,
    // so that the pairs on either side of it fill the line.
    const uint32_t apart = width % 2 == 0 ? width : first_even_agreement(previous, current, width);
    if (apart == width && width % 2 != 0) return nullptr;
    Packets p{out + 2, 0, 0, current};
    encode_pairs(Pairs{previous, current, apart / 2}, 0, std::min(equal, apart) / 2, &p);
    if (apart < width) {
        const uint32_t after = apart + 1;
        encode_pairs(Pairs{previous + after, current + after, (width - after) / 2}, after,
                     equal > after ? (equal - after) / 2 : 0, &p);
    }
    write_u16(out, p.tally);
    return p.out;
}

uint8_t* put_word(uint8_t* out, uint16_t word) {
    write_u16(out, word);
    return out + 2;
}

}  // namespace

uint8_t* encode_word_delta(const Screen* previous, const Screen* current, uint8_t* out, uint32_t limit) {
    const uint16_t width = current->width, height = current->height;
    const uint32_t old_stride = previous->bytes_per_row, new_stride = current->bytes_per_row;
    const uint8_t* old_row = previous->pixels;
    const uint8_t* new_row = current->pixels;
    uint8_t* place = out + 2;
    uint16_t lines = 0;
    uint32_t skipped = 0;
    for (uint32_t y = 0; y < height; ++y, old_row += old_stride, new_row += new_stride) {
        const uint16_t equal = count_equal_bytes(old_row, new_row, width);
        if (equal == width) {
            ++skipped;
            continue;
        }
        for (; skipped > 0; skipped -= std::min(skipped, LINE_SKIP_MAX))
            place = put_word(place, static_cast<uint16_t>(0x10000 - std::min(skipped, LINE_SKIP_MAX)));
        place = encode_line(old_row, new_row, width, equal, place);
        if (place == nullptr) return nullptr;
        ++lines;
        if (static_cast<uint32_t>(place - out) >= limit) return nullptr;
    }
    if (lines == 0) return out + 2;
    write_u16(out, lines);
    return place;
}
