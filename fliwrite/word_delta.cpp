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

// An odd line's pixel left out is looked for a word of eight bytes at a time.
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
};

// What settles the packets of 64 pairs of a stretch from `from` on, one bit for each, pair
// from + i being bit i: each packet is found by a few tests of these words, not by a search of
// its own. A window is marked where a change begins and moved on where a packet passes its end.
struct Window {
    uint32_t from;
    uint64_t agree;   // the pair agrees with the previous picture; set past the stretch's end
    uint64_t repeat;  // the pair equals the one after it
};

Window window_at(const Pairs& pairs, uint32_t from) {
    const uint8_t* old_row = pairs.old_pair(from);
    const uint8_t* new_row = pairs.new_pair(from);
    const uint32_t count = pairs.count - from;
    uint64_t agree = first_positions(
        count, [old_row, new_row](uint32_t i) { return equal_pair_positions(old_row + 2 * i, new_row + 2 * i); },
        [old_row, new_row](uint32_t i) { return same_pair(old_row + 2 * i, new_row + 2 * i); });
    // Past its end a stretch agrees, so that its last pair ends a packet where it agrees, as two
    // agreeing pairs do elsewhere.
    if (count < 64) agree |= ~uint64_t{0} << count;
    const uint64_t repeat = first_positions(
        count - 1, [new_row](uint32_t i) { return equal_pair_positions(new_row + 2 * i, new_row + 2 * i + 2); },
        [new_row](uint32_t i) { return same_pair(new_row + 2 * i, new_row + 2 * i + 2); });
    return {from, agree, repeat};
}

// Where two pairs agree, or the stretch's last pair does; bit 63 is left clear.
uint64_t agreements(const Window& w) { return w.agree & w.agree >> 1; }

// Where three equal pairs begin; bit 63 is left clear.
uint64_t runs(const Window& w) { return w.repeat & w.repeat >> 1; }

// The first pair from `x` on and below `limit` at which `ends(w, before)` has a bit set; `limit`
// when there is none. What ends a packet at a pair depends on the pair after it, so a window
// tells of its first 63 pairs only: past them, the window moves on to its last pair, `before`
// then telling whether the pair before that one equals it.
template <typename Ends>
uint32_t search(const Pairs& pairs, Window& w, uint32_t x, uint32_t limit, Ends ends) {
    constexpr uint64_t KNOWN = ~uint64_t{0} >> 1;
    for (uint64_t before = 0;;) {
        const uint64_t found = ends(w, before) & KNOWN & ~uint64_t{0} << (x - w.from);
        if (found != 0) return std::min(limit, w.from + static_cast<uint32_t>(std::countr_zero(found)));
        if (limit <= w.from + 63) return limit;
        before = w.repeat >> 62 & 1;
        x = w.from + 63;
        w = window_at(pairs, x);
    }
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
void start_packet(Packets& p, uint32_t at) {
    uint32_t skip = at - p.column;
    while (skip > SKIP_MAX) {
        const uint32_t filler = std::min(SKIP_MAX, skip - 2);
        p.out[0] = static_cast<uint8_t>(filler);
        p.out[1] = 1;
        std::memcpy(p.out + 2, p.row + p.column + filler, 2);
        p.out += 4;
        ++p.tally;
        p.column += filler + 2;
        skip -= filler + 2;
    }
    *p.out++ = static_cast<uint8_t>(skip);
    ++p.tally;
}

uint8_t* put_run(uint8_t* out, const uint8_t* pair, uint32_t length) {
    out[0] = static_cast<uint8_t>(256 - length);
    std::memcpy(out + 1, pair, 2);
    return out + 3;
}

uint8_t* put_literal(uint8_t* out, const uint8_t* pairs, uint32_t length) {
    out[0] = static_cast<uint8_t>(length);
    std::memcpy(out + 1, pairs, 2 * length);
    return out + 1 + 2 * length;
}

// Marks in `repeats` where each pair of a stretch equals the next, as mark_positions does, and
// tells whether none of its pairs agrees; where one does, the marks are left unfinished. The
// agreements are tested with the same loads.
bool mark_unless_agreeing(const Pairs& pairs, RowBits& repeats) {
    const uint8_t* old_row = pairs.previous;
    const uint8_t* new_row = pairs.current;
    const uint32_t count = pairs.count;
    uint32_t agreeing = 0;
    auto repeat = [&agreeing, old_row, new_row](uint32_t i) {
        agreeing |= equal_pair_positions(old_row + 2 * i, new_row + 2 * i);
        return equal_pair_positions(new_row + 2 * i, new_row + 2 * i + 2);
    };
    uint32_t k = 0;
    for (; 64 * k + 64 < count; ++k) {
        repeats.word[k] = four_blocks(repeat, 64 * k);
        if (agreeing != 0) return false;
    }
    const Pairs rest{old_row + 128 * k, new_row + 128 * k, count - 64 * k};
    if (any_equal_pair(rest.previous, rest.current, rest.count)) return false;
    repeats.word[k] = first_positions(
        rest.count - 1, [&rest](uint32_t i) { return equal_pair_positions(rest.new_pair(i), rest.new_pair(i + 1)); },
        [&rest](uint32_t i) { return same_pair(rest.new_pair(i), rest.new_pair(i + 1)); });
    repeats.word[k + 1] = 0;
    return true;
}

// The packets for a stretch of pairs none of which agrees, its repeats marked. With no agreement
// to end a packet early, its runs are the stretches of at least RUN_OPENS equal pairs and its
// literals lie between them; the stretches, found all at once, settle the packets without a
// search for each. Each packet after the first starts where the one before it ended, and the
// first skips nothing, or the pixel of an odd line left out before the stretch.
Packets encode_every_pair_changed(const Pairs& pairs, const RowBits& repeats, uint32_t base, Packets p) {
    const uint32_t count = pairs.count;
    uint8_t* out = p.out;
    uint32_t skip = base - p.column;
    uint32_t x = 0;
    uint16_t packets = 0;
    auto literal = [&](uint32_t length) {
        out[0] = static_cast<uint8_t>(skip);
        out = put_literal(out + 1, pairs.new_pair(x), length);
        skip = 0;
        ++packets;
        x += length;
    };
    for_each_stretch<RUN_OPENS>(repeats, count, [&](uint32_t start, uint32_t stop) {
        // Mostly a stretch follows the one before it or a literal of a pair or two, which are
        // written whole and then kept or not, with no branch to guess wrong.
        if (start - x <= 2) {
            const uint32_t length = start - x;
            out[0] = static_cast<uint8_t>(skip);
            out[1] = static_cast<uint8_t>(length);
            std::memcpy(out + 2, pairs.new_pair(x), 4);
            const bool kept = length > 0;
            out += kept * (2 + 2 * length);
            skip &= -static_cast<uint32_t>(!kept);
            packets = static_cast<uint16_t>(packets + kept);
            x = start;
        }
        // A literal stops where a stretch begins if that is inside its window, else takes it whole.
        while (x < start) literal(std::min(start - x, uint32_t{PACKET_MAX}));
        // What a run of PACKET_MAX leaves of the stretch goes to a run too, unless it is too
        // short to open one: then a literal takes it up.
        for (uint32_t length; (length = std::min<uint32_t>(stop - x, PACKET_MAX)) >= RUN_OPENS; x += length) {
            out[0] = static_cast<uint8_t>(skip);
            out = put_run(out + 1, pairs.new_pair(x), length);
            skip = 0;
            ++packets;
        }
    });
    while (x < count) literal(std::min(count - x, uint32_t{PACKET_MAX}));
    p.out = out;
    p.tally = static_cast<uint16_t>(p.tally + packets);
    p.column = base + 2 * count;
    return p;
}

// The packets for a stretch of pairs that starts at column `base`, of which the first `equal`
// are known to agree. The record is taken by value: the packets' bytes could otherwise be its own.
Packets encode_pairs(const Pairs& pairs, uint32_t base, uint32_t equal, Packets p) {
    const uint32_t count = pairs.count;
    RowBits repeats;
    if (equal == 0 && count > 0 && mark_unless_agreeing(pairs, repeats))
        return encode_every_pair_changed(pairs, repeats, base, p);
    uint32_t x = equal;
    if (x < count && same_pair(pairs.old_pair(x), pairs.new_pair(x)))
        x += count_equal_words(pairs.old_pair(x), pairs.new_pair(x), static_cast<uint16_t>(count - x));
    if (x >= count) return p;
    Window w = window_at(pairs, x);
    for (;;) {
        // Whether a packet is a run is told by its first two pairs.
        if (x + 1 >= w.from + 64) w = window_at(pairs, x);
        start_packet(p, base + 2 * x);
        const uint32_t limit = x + std::min<uint32_t>(PACKET_MAX, count - x);
        uint32_t end;
        if ((w.repeat >> (x - w.from) & 3) == 3) {
            // A run ends where a pair differs from the one before it, or where two agree.
            end = search(pairs, w, x + 1, limit,
                         [](const Window& v, uint64_t before) { return ~(v.repeat << 1 | before) | agreements(v); });
            p.out = put_run(p.out, pairs.new_pair(x), end - x);
        } else {
            // A literal ends where two pairs agree or three equal ones begin.
            end = search(pairs, w, x, limit, [](const Window& v, uint64_t) { return agreements(v) | runs(v); });
            p.out = put_literal(p.out, pairs.new_pair(x), end - x);
        }
        p.column = base + 2 * end;
        // The agreeing pairs after it; one that lasts past the window is compared a block at a
        // time, and the window is marked again where it ends.
        const uint64_t changed = ~w.agree & ~uint64_t{0} << (end - w.from);
        if (changed != 0) {
            x = w.from + static_cast<uint32_t>(std::countr_zero(changed));
        } else {
            x = w.from + 64;
            if (x < count)
                x += count_equal_words(pairs.old_pair(x), pairs.new_pair(x), static_cast<uint16_t>(count - x));
            if (x >= count) return p;
            w = window_at(pairs, x);
        }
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
    p = encode_pairs(Pairs{previous, current, apart / 2}, 0, std::min(equal, apart) / 2, p);
    if (apart < width) {
        const uint32_t after = apart + 1;
        p = encode_pairs(Pairs{previous + after, current + after, (width - after) / 2}, after,
                         equal > after ? (equal - after) / 2 : 0, p);
    }
    write_u16(out, p.tally);
    return p.out;
}

uint8_t* put_word(uint8_t* out, uint16_t word) {
    write_u16(out, word);
    return out + 2;
}

const uint8_t* line_of(const Screen* screen, uint32_t y) { return screen->pixels + y * screen->bytes_per_row; }

// The first line from `y` on that differs, or the height when none does, and how far its pixels
// agree. Unchanged lines, mostly the larger part, are passed in a loop of their own.
uint32_t next_changed_line(const Screen* previous, const Screen* current, uint32_t y, uint16_t& equal) {
    for (; y < current->height; ++y) {
        equal = count_equal_bytes(line_of(previous, y), line_of(current, y), current->width);
        if (equal != current->width) break;
    }
    return y;
}

}  // namespace

uint8_t* encode_word_delta(const Screen* previous, const Screen* current, uint8_t* out, uint32_t limit) {
    const uint16_t width = current->width, height = current->height;
    uint8_t* place = out + 2;
    uint16_t lines = 0;
    uint16_t equal = 0;
    for (uint32_t next = 0, y; (y = next_changed_line(previous, current, next, equal)) < height; next = y + 1) {
        for (uint32_t skipped = y - next; skipped > 0; skipped -= std::min(skipped, LINE_SKIP_MAX))
            place = put_word(place, static_cast<uint16_t>(0x10000 - std::min(skipped, LINE_SKIP_MAX)));
        place = encode_line(line_of(previous, y), line_of(current, y), width, equal, place);
        if (place == nullptr) return nullptr;
        ++lines;
        if (static_cast<uint32_t>(place - out) >= limit) return nullptr;
    }
    if (lines == 0) return out + 2;
    write_u16(out, lines);
    return place;
}
