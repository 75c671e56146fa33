#include "fliwrite/line_delta.h"

#include <algorithm>

#include "fli/format.h"
#include "fliwrite/compare.h"
#include "fliwrite/encode_limits.h"
#include "fliwrite/scan.h"

namespace {

constexpr uint16_t SKIP_MAX = 255;
constexpr int16_t TAIL_LITERAL = 4;   // a row's last few pixels go out as one literal
constexpr uint16_t RUN_OPENS = 4;     // equal bytes that open a run packet
constexpr uint16_t RUN_AGREES = 4;    // agreeing pixels that cut a run short
constexpr uint16_t LITERAL_AGREES = 3;  // agreeing pixels that end a literal
constexpr uint16_t LITERAL_RUN = 4;   // equal bytes that end a literal for a run to take over

uint8_t* put_literal(uint8_t* out, const uint8_t* pixels, uint32_t length) {
    *out++ = static_cast<uint8_t>(length);
    copy_literal(pixels, out, length);
    return out + length;
}

uint8_t* put_run(uint8_t* out, uint8_t value, uint32_t length) {
    *out++ = static_cast<uint8_t>(256 - length);
    *out++ = value;
    return out;
}

// The packets of a row with a pixel that agrees, each found by block scans from where the
// one before it ended; the row's first `agreeing` pixels agree.
uint8_t* encode_with_agreement(const uint8_t* previous, const uint8_t* current, uint32_t width,
                               uint32_t agreeing, uint8_t* out, uint16_t& tally) {
    uint32_t x = 0;
    uint32_t n = width;
    for (uint32_t skip = agreeing; n > 0;
         skip = count_equal_bytes(previous + x, current + x, static_cast<uint16_t>(n))) {
        n -= skip;
        if (n == 0) break;
        // A skip longer than one byte holds costs a packet that rewrites one agreeing pixel.
        while (skip > SKIP_MAX) {
            *out++ = SKIP_MAX;
            out = put_literal(out, current + x + SKIP_MAX, 1);
            ++tally;
            x += SKIP_MAX + 1;
            skip -= SKIP_MAX + 1;
        }
        *out++ = static_cast<uint8_t>(skip);
        x += skip;
        ++tally;
        if (n <= TAIL_LITERAL) return put_literal(out, current + x, n);
        const uint16_t window = static_cast<uint16_t>(std::min<uint32_t>(n, PACKET_MAX));
        uint16_t length = count_run(current + x, window);
        if (length >= RUN_OPENS) {
            length = std::min(length, find_agreement(previous + x, current + x, length, RUN_AGREES));
            out = put_run(out, current[x], length);
        } else {
            const uint16_t changed = find_agreement(previous + x, current + x, window, LITERAL_AGREES);
            length = find_long_run(current + x, changed, LITERAL_RUN);
            out = put_literal(out, current + x, length);
        }
        x += length;
        n -= length;
    }
    return out;
}

// The packets of a row in which every pixel changed. With no agreement to end a packet early,
// its runs are the stretches of at least RUN_OPENS equal pixels and its literals lie between
// them; the stretches, found all at once, settle the packets without a search for each.
uint8_t* encode_every_pixel_changed(const uint8_t* current, const RowBits& repeats, uint32_t width,
                                    uint8_t* out, uint16_t& tally) {
    static_assert(RUN_OPENS == LITERAL_RUN, "a literal ends where a stretch long enough for a run begins");
    uint32_t x = 0;
    uint32_t packets = 0;
    auto tail = [&] {
        *out++ = 0;
        out = put_literal(out, current + x, width - x);
        ++packets;
        x = width;
    };
    // A literal stops where a stretch begins, if that is inside its window with enough of the
    // stretch after it; otherwise it takes its whole window, which may reach into the stretch.
    auto literals_until = [&](uint32_t stretch) {
        while (x < stretch && x < width) {
            const uint32_t n = width - x;
            if (n <= TAIL_LITERAL) return tail();
            const uint32_t window = std::min<uint32_t>(n, PACKET_MAX);
            const uint32_t length = stretch + LITERAL_RUN <= x + window ? stretch - x : window;
            *out++ = 0;
            out = put_literal(out, current + x, length);
            ++packets;
            x += length;
        }
    };
    for_each_stretch<RUN_OPENS>(repeats, width, [&](uint32_t start, uint32_t stop) {
        literals_until(start);
        while (x < stop) {
            if (width - x <= TAIL_LITERAL) return tail();
            const uint32_t length = std::min<uint32_t>(stop - x, PACKET_MAX);
            if (length < RUN_OPENS) break;
            *out++ = 0;
            out = put_run(out, current[x], length);
            ++packets;
            x += length;
        }
    });
    literals_until(width);
    tally = static_cast<uint16_t>(tally + packets);
    return out;
}

// A row whose first `agreeing` pixels agree (a row encoder that knows how far the rows agree
// need not find it again).
uint8_t* encode_row(const uint8_t* previous, const uint8_t* current, uint32_t width, uint32_t agreeing,
                    uint8_t* out) {
    uint8_t* packet_count = out++;
    uint16_t tally = 0;
    if (width >= 2 && agreeing == 0 && !any_equal(previous, current, width)) {
        RowBits repeats;
        mark_repeats(repeats, current, width);
        out = encode_every_pixel_changed(current, repeats, width, out, tally);
    } else {
        out = encode_with_agreement(previous, current, width, agreeing, out, tally);
    }
    *packet_count = static_cast<uint8_t>(tally);
    return out;
}

}  // namespace

uint8_t* encode_line_delta_row(const uint8_t* previous, const uint8_t* current, uint8_t* out,
                               int16_t width) {
    const uint16_t pixels = width > 0 ? static_cast<uint16_t>(width) : 0;
    return encode_row(previous, current, pixels, count_equal_bytes(previous, current, pixels), out);
}

uint8_t* encode_line_delta(const uint8_t* previous, const uint8_t* current, uint8_t* out,
                           uint16_t width, uint16_t height) {
    uint8_t* end = encode_line_delta_unpadded(previous, current, out, width, height);
    return end != nullptr && (end - out) % 2 != 0 ? end + 1 : end;
}

uint8_t* encode_line_delta_unpadded(const uint8_t* previous, const uint8_t* current, uint8_t* out,
                                    uint16_t width, uint16_t height) {
    // A row is unchanged when its 16-bit words are; how far its pixels agree is also the skip
    // its packets begin with.
    const uint32_t compared = 2u * (width / 2);
    auto agreeing = [&](uint16_t y) {
        const uint32_t start = static_cast<uint32_t>(y) * width;
        return count_equal_bytes(previous + start, current + start, width);
    };
    uint16_t first = 0;
    uint32_t agree = 0;
    while (first < height && (agree = agreeing(first)) >= compared) ++first;
    if (first == height) return out + 2;

    write_u16(out, first);
    uint8_t* place = out + 4;
    uint8_t* data_end = place;
    uint16_t last_changed = 0;
    uint32_t total = 0;
    for (uint16_t y = first; y < height; ++y) {
        uint8_t* row_start = place;
        if (y != first) agree = agreeing(y);
        if (agree >= compared) {
            *place++ = 0;
        } else {
            uint32_t start = static_cast<uint32_t>(y) * width;
            place = encode_row(previous + start, current + start, width, agree, place);
            last_changed = static_cast<uint16_t>(y - first + 1);
            data_end = place;
        }
        // The 0 bytes of unchanged rows after the last changed one count here, though
        // they are dropped from the data below.
        total += static_cast<uint32_t>(place - row_start);
        if (total >= ENCODE_LIMIT) return nullptr;
    }
    write_u16(out + 2, last_changed);
    return data_end;
}
