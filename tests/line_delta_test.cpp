/*
 * Compares the row encoder and the picture encoder with two kinds of expectation: bytes worked out
 * by hand for the edge cases, and the output of a slow reference for random input. The reference
 * goes pixel by pixel through small search helpers, first for a row and then, on top of that, for
 * a whole picture. Output areas are filled with 0xEE before encoding, so bytes that must stay
 * unwritten are checked too. Random tests use fixed seeds and name the trial that fails.
 */
#include "fliwrite/line_delta.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bytes.h"
#include "varied_pictures.h"

namespace {

// The low byte comes first: C7 00 is 199.
uint16_t read_u16_le(const Bytes& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

Bytes slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
}

// Encodes one row and cuts the buffer at the returned end. A packet covers at least one pixel and
// costs at most three bytes per pixel, so three times the width plus the count byte always fits.
// The width is passed as int16_t, which limits rows to 32767 pixels.
Bytes encode_row(const Bytes& previous, const Bytes& current) {
    Bytes out(3 * current.size() + 16, 0xEE);
    uint8_t* end = encode_line_delta_row(previous.data(), current.data(), out.data(),
                                         static_cast<int16_t>(current.size()));
    out.resize(static_cast<size_t>(end - out.data()));
    return out;
}

// The row encoder as its rules read, with every search done one pixel at a time: the
// reference for the block scans of the real one.
size_t naive_agreement(const uint8_t* p, const uint8_t* c, size_t m, size_t n) {
    // Gives the start of the first stretch of n agreeing pixels among the first m, or m if there
    // is none.
    size_t i = 0;
    for (;;) {
        while (i < m && p[i] != c[i]) ++i;
        if (i == m) return m;
        // Fewer than n pixels are left, so agreement counts only if it lasts to the end of the
        // window. With m 5 and n 4, previous 00 00 09 09 09 against five 09s gives 2, but 00 00 09
        // 00 09 gives 5, although its last pixel agrees.
        if (i + n > m) {
            for (size_t j = i; j < m; ++j)
                if (p[j] != c[j]) return m;
            return i;
        }
        size_t a = 0;
        while (a < n && p[i + a] == c[i + a]) ++a;
        if (a == n) return i;
        // The stretch was too short, and the pixel after it differs, so the search goes on from
        // there.
        i += a;
    }
}

// Counts the pixels equal to the first one, at most limit; a limit of 0 reads nothing.
size_t naive_run(const uint8_t* area, size_t limit) {
    size_t r = 0;
    while (r < limit && area[r] == area[0]) ++r;
    return r;
}

// Gives the start of the first run of at least n equal pixels inside the window of m, or m if
// there is none. A run that crosses the window's end counts only with its part inside.
size_t naive_long_run(const uint8_t* area, size_t m, size_t n) {
    size_t i = 0;
    for (;;) {
        // i never passes m, because each run is limited to m - i, so the subtraction cannot wrap.
        if (m - i < n) return m;
        size_t r = naive_run(area + i, m - i);
        if (r >= n) return i;
        i += r;
    }
}

// A row is a packet count followed by packets. A packet is a skip byte, then either a count of 1
// to 127 with that many pixels, or 256 minus a run length with the one repeated value. In the loop
// x is the place in the row and n the number of pixels left.
Bytes reference_row(const Bytes& prev, const Bytes& cur) {
    Bytes out{0};
    size_t tally = 0, x = 0, n = cur.size();
    while (n > 0) {
        size_t s = 0;
        while (s < n && prev[x + s] == cur[x + s]) ++s;
        n -= s;
        // Agreeing pixels at the end of the row need no packet, so an unchanged row is the single
        // byte 00.
        if (n == 0) break;
        // A skip byte holds at most 255, so a longer skip is broken by a packet that skips 255 and
        // copies one unchanged pixel, moving on by 256. A change at column 300 becomes FF 01 and
        // that pixel, then a skip of 300 - 256 = 44, or 2C.
        for (; s >= 256; s -= 256, x += 256, ++tally) out = out + Bytes{255, 1, cur[x + 255]};
        out.push_back(static_cast<uint8_t>(s));
        x += s;
        ++tally;
        // The last four pixels or fewer are copied without looking for agreement or runs. A change
        // at column 316 therefore copies four pixels, while one at column 315 has five left, takes
        // the usual way and copies one.
        if (n <= 4) {
            out.push_back(static_cast<uint8_t>(n));
            out = out + slice(cur, x, n);
            break;
        }
        // No packet covers more than 127 pixels: a row of 320 equal changed pixels becomes runs of
        // 127, 127 and 66, with the count bytes 81, 81 and BE.
        size_t d = std::min<size_t>(n, 127), r = naive_run(&cur[x], d);
        if (r >= 4) {
            // A run stops where four agreeing pixels begin, as skipping them is left to the next
            // packet. The cut can leave fewer than four: a run of 10 with agreement from its
            // fourth pixel is written as FD, a run of 3.
            r = std::min(r, naive_agreement(&prev[x], &cur[x], r, 4));
            out = out + Bytes{static_cast<uint8_t>(256 - r), cur[x]};
        } else {
            // A literal ends at three agreeing pixels or at a run of four, whichever comes first.
            // The length is at least 1, since the first pixel differs and does not start such a
            // run.
            r = naive_long_run(&cur[x], naive_agreement(&prev[x], &cur[x], d, 3), 4);
            out.push_back(static_cast<uint8_t>(r));
            out = out + slice(cur, x, r);
        }
        x += r;
        n -= r;
    }
    // The count is known only now, so its byte was reserved at the start.
    out[0] = static_cast<uint8_t>(tally);
    return out;
}

struct RowCase {
    const char* name;
    Bytes previous;
    Bytes current;
    Bytes encoded;
};

std::vector<RowCase> row_cases() {
    const uint8_t v = 0xC8;
    Bytes background(320);
    // Steps of 7 make neighbours differ, so the background itself holds no runs.
    for (size_t i = 0; i < 320; ++i) background[i] = static_cast<uint8_t>(i * 7 + 3);
    // This unchanged pixel is the one that the packet breaking a long skip has to copy.
    const uint8_t p = background[255];
    auto changed_at = [&](size_t column) {
        Bytes row = background;
        row[column] = v;
        return row;
    };
    // Pads to a full row with zeros, which agree with an all-zero previous row and so end the
    // encoding after the given pixels.
    auto over_zero = [](const Bytes& start) { return start + Bytes(320 - start.size(), 0); };
    Bytes zero(320, 0);
    Bytes mixed = no_equal_neighbours(200);
    Bytes ten_nines = over_zero(Bytes(10, 9));

    std::vector<RowCase> cases = {
        {"column 255", background, changed_at(255), hex("01 FF 01") + Bytes{v}},
        {"column 256", background, changed_at(256), hex("02 FF 01") + Bytes{p, 0, 1, v}},
        {"column 300", background, changed_at(300), hex("02 FF 01") + Bytes{p, 0x2C, 1, v}},
        {"column 317", background, changed_at(317),
         hex("02 FF 01") + Bytes{p, 0x3D, 3, v, background[318], background[319]}},
        {"column 316", background, changed_at(316),
         hex("02 FF 01") + Bytes{p, 0x3C, 4, v, background[317], background[318], background[319]}},
        {"column 315", background, changed_at(315), hex("02 FF 01") + Bytes{p, 0x3B, 1, v}},
        {"columns 10 to 19 one value", zero, over_zero(Bytes(10, 0) + Bytes(10, v)), hex("01 0A F6") + Bytes{v}},
        {"whole row", zero, Bytes(320, 7), hex("03 00 81 07 00 81 07 00 BE 07")},
        {"literal then run", zero, over_zero(hex("01 02 03 05 05 05 05 05 06 07")),
         hex("03 00 03 01 02 03 00 FB 05 00 02 06 07")},
        {"pairs stay literal", zero, over_zero(hex("01 01 02 02 05 05 05 05 05 07")),
         hex("03 00 04 01 01 02 02 00 FB 05 00 01 07")},
        {"run at the window's end", zero, over_zero(hex("01 02 03 04 05 05 05 05")),
         hex("02 00 04 01 02 03 04 00 FC 05")},
        {"one agreeing pixel inside", zero, over_zero(hex("01 02 00 03 04 06")), hex("01 00 06 01 02 00 03 04 06")},
        {"two agreeing pixels inside", zero, over_zero(hex("01 02 00 00 03 04 06")),
         hex("01 00 07 01 02 00 00 03 04 06")},
        {"200 mixed pixels", zero, over_zero(mixed),
         hex("02 00 7F") + slice(mixed, 0, 127) + hex("00 49") + slice(mixed, 127, 73)},
        {"run cut by agreement to its end", over_zero(hex("00 00 09 09 09")), over_zero(hex("09 09 09 09 09")),
         hex("01 00 FE 09")},
        {"run not cut", over_zero(hex("00 00 09 00 09")), over_zero(hex("09 09 09 09 09")), hex("01 00 FB 09")},
        {"run cut by four agreeing", over_zero(hex("00 00 00 09 09 09 09 00 00 00")), ten_nines,
         hex("02 00 FD 09 04 03 09 09 09")},
        {"unchanged row", background, background, hex("00")},
    };
    return cases;
}

TEST(EncodeLineDeltaRow, GivesTheBytesOfEachCase) {
    for (const RowCase& c : row_cases()) EXPECT_EQ(encode_row(c.previous, c.current), c.encoded) << c.name;
}

TEST(EncodeLineDeltaRow, AgreesWithTheRulesOnRandomRows) {
    std::mt19937 random(11);
    for (int trial = 0; trial < 3000; ++trial) {
        Bytes previous(320), current(320);
        // With only two to four values, chance agreement and short runs are frequent, which brings
        // up the cutting rules.
        uint8_t values = static_cast<uint8_t>(2 + random() % 3);
        for (size_t x = 0; x < 320;) {
            // One stretch in five may be up to 150 pixels long, beyond the 127 of a packet.
            size_t length = std::min<size_t>(random() % 5 == 0 ? 1 + random() % 150 : 1 + random() % 6, 320 - x);
            uint8_t value = static_cast<uint8_t>(random() % values);
            bool same = random() % 2 == 0;
            for (size_t i = x; i < x + length; ++i) {
                // About a third of the pixels are drawn anew, which breaks up the runs inside a
                // stretch.
                current[i] = random() % 3 == 0 ? static_cast<uint8_t>(random() % values) : value;
                previous[i] = same ? current[i] : static_cast<uint8_t>(random() % values);
            }
            x += length;
        }
        ASSERT_EQ(encode_row(previous, current), reference_row(previous, current)) << "trial " << trial;
    }
}

// Holds two 320x200 pictures, equal until a test changes them, and an output area larger than the
// encoder's limit.
class EncodeLineDelta : public ::testing::Test {
protected:
    Bytes previous = Bytes(64000, 0);
    Bytes current = Bytes(64000, 0);
    Bytes out = Bytes(70000, 0xEE);

    uint8_t* encode() { return encode_line_delta(previous.data(), current.data(), out.data(), 320, 200); }
    uint8_t& at(size_t x, size_t y) { return current[320 * y + x]; }
    // The end must not be null here, so tests that can get null check it first.
    Bytes data(const uint8_t* end) const { return Bytes(out.data(), end); }
    void change_row(size_t y, const Bytes& row) { std::copy(row.begin(), row.end(), current.begin() + 320 * y); }
};

TEST_F(EncodeLineDelta, IdenticalPicturesGiveTheEmptyResult) {
    std::fill(previous.begin(), previous.end(), 6);
    current = previous;
    // The end lies two bytes in although not even those two are written.
    EXPECT_EQ(encode(), out.data() + 2);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }));
}

TEST_F(EncodeLineDelta, OnlyTheFirstPixelChanged) {
    at(0, 0) = 0xC8;
    // First changed row 0, one row, then a row of one packet: skip 0, copy one pixel.
    EXPECT_EQ(data(encode()), hex("00 00 01 00 01 00 01 C8"));
}

TEST_F(EncodeLineDelta, OnlyTheLastPixelChangedLeavesThePadByteUnwritten) {
    for (size_t i = 0; i < 64000; ++i) previous[i] = current[i] = static_cast<uint8_t>(i % 3);
    const uint8_t p = current[320 * 199 + 255];
    at(319, 199) = 0xC8;
    uint8_t* end = encode();
    // Four header bytes and seven of row data make 11, rounded up to an even 12.
    ASSERT_EQ(end - out.data(), 12);
    EXPECT_EQ(data(end - 1), hex("C7 00 01 00 02 FF 01") + Bytes{p} + hex("3F 01 C8"));
    EXPECT_EQ(out[11], 0xEE);
}

TEST_F(EncodeLineDelta, UnchangedRowsBetweenChangedOnesAreSingleZeros) {
    at(0, 3) = 0xC8;
    at(0, 6) = 0xC8;
    // The row count is 4 because it runs from row 3 to row 6, with one 00 for each of the two
    // unchanged rows between.
    EXPECT_EQ(data(encode()), hex("03 00 04 00 01 00 01 C8 00 00 01 00 01 C8"));
}

// Rows 0 to 182 change completely (327 bytes each), row 183 in its first k pixels, rows 184
// to 199 not at all: their 16 zero bytes count toward the limit and are then dropped.
TEST_F(EncodeLineDelta, LimitCountsTheDroppedTrailingRows) {
    // With the 16 zero bytes these totals reach 59999, which still fits, and 60000, which does
    // not.
    for (uint32_t rows_total : {59999u - 16, 59999u - 15}) {
        for (size_t y = 0; y < 183; ++y) change_row(y, no_equal_neighbours(320));
        size_t k = 1;
        Bytes zero(320, 0), last;
        for (;; ++k) {
            ASSERT_LT(k, 320u);
            last = no_equal_neighbours(k) + Bytes(320 - k, 0);
            // The 183 full rows take 59841 bytes, so row 183 has to come to 142 bytes in the first
            // round and 143 in the second.
            if (encode_row(zero, last).size() == rows_total - 183 * 327) break;
        }
        change_row(183, last);
        // The sum above rests on this size: one count byte, three packets of two bytes each and
        // 320 pixels.
        ASSERT_EQ(encode_row(zero, no_equal_neighbours(320)).size(), 327u);

        uint8_t* end = encode();
        if (rows_total == 59999 - 16) {
            ASSERT_NE(end, nullptr);
            EXPECT_EQ(read_u16_le(out, 0), 0);
            EXPECT_EQ(read_u16_le(out, 2), 184);
            // The header and the rows make 59987 bytes, an odd number, so one pad byte is added.
            EXPECT_EQ(end - out.data(), 4 + 59983 + 1);
        } else {
            EXPECT_EQ(end, nullptr);
        }
    }
}

TEST_F(EncodeLineDelta, NoiseDoesNotFit) {
    std::mt19937 random(3);
    for (uint8_t& b : previous) b = static_cast<uint8_t>(random());
    for (uint8_t& b : current) b = static_cast<uint8_t>(random());
    EXPECT_EQ(encode(), nullptr);
}

TEST(EncodeLineDeltaRow, AgreesWithTheRulesOnVariedRowsOfAnyWidth) {
    std::mt19937 random(31);
    for (int trial = 0; trial < 3000; ++trial) {
        // The first 130 trials take the widths 0 to 129 in turn, which covers the empty row, the
        // short tails and both sides of the 127-pixel window.
        size_t width = trial < 130 ? static_cast<size_t>(trial) : 1 + draw(random, 1400);
        // The largest width an int16_t can hold.
        if (trial % 1000 == 999) width = 32767;
        const Bytes previous = varied_row(random, width, static_cast<int>(draw(random, 5)));
        const Bytes current = changed_row(random, previous, trial % 6);
        ASSERT_EQ(encode_row(previous, current), reference_row(previous, current)) << "trial " << trial << ", width " << width;
    }
}

// The picture encoder as its rules read, over reference rows: the area as it is left, and the
// returned place's distance from its start (-1 for none).
struct Area {
    Bytes bytes = Bytes(70000, 0xEE);
    long end = -1;
};

// The area starts with the first changed row and the number of rows, two bytes each, followed by
// the encoded rows. Unchanged rows before the first change are left out altogether.
Area reference_picture(const Bytes& previous, const Bytes& current, size_t width, size_t height) {
    auto row = [width](const Bytes& pixels, size_t y) { return slice(pixels, y * width, width); };
    Area area;
    size_t first = 0;
    while (first < height && row(previous, first) == row(current, first)) ++first;
    // Identical pictures leave the area untouched, as the encoder must.
    if (first == height) {
        area.end = 2;
        return area;
    }
    std::copy_n(le16(static_cast<uint16_t>(first)).begin(), 2, area.bytes.begin());
    size_t place = 4, data_end = 4, last_changed = 0, total = 0;
    for (size_t y = first; y < height; ++y) {
        const bool changed = row(previous, y) != row(current, y);
        const Bytes encoded = changed ? reference_row(row(previous, y), row(current, y)) : Bytes{0};
        std::copy(encoded.begin(), encoded.end(), area.bytes.begin() + static_cast<long>(place));
        place += encoded.size();
        total += encoded.size();
        if (changed) {
            // Only a changed row moves these two, so the zeros of trailing unchanged rows are in
            // the area but beyond the returned end.
            last_changed = y - first + 1;
            data_end = place;
        }
        // Past the limit the end stays -1 and the row count stays unwritten, but the rows encoded
        // so far remain, this one included.
        if (total >= 60000) return area;
    }
    std::copy_n(le16(static_cast<uint16_t>(last_changed)).begin(), 2, area.bytes.begin() + 2);
    // The end is rounded up to an even distance without writing a pad byte.
    area.end = static_cast<long>(data_end + data_end % 2);
    return area;
}

// Every fourth pair changes about 182 rows completely and leaves the rest as they were, which
// brings it to either side of the limit.
TEST_F(EncodeLineDelta, AgreesWithTheRulesOnVariedPictures) {
    std::mt19937 random(37);
    for (int trial = 0; trial < 80; ++trial) {
        previous = varied_picture(random, 320, 200, 5);
        current = previous;
        const int kind = static_cast<int>(draw(random, 7));
        for (size_t y = 0; y < 200; ++y) {
            // Kind 6 leaves a row alone unless the draw is 0, which gives gaps of unchanged rows.
            if (kind == 6 && draw(random, 10) != 0) continue;
            const Bytes row = changed_row(random, slice(previous, 320 * y, 320), kind < 6 ? kind : static_cast<int>(draw(random, 6)));
            change_row(y, row);
        }
        if (trial % 4 == 3) {
            current = previous;
            const size_t noisy = 178 + draw(random, 8);
            // The added 1 changes the pixel even when the draw is 0.
            for (size_t i = 0; i < 320 * noisy; ++i) current[i] = static_cast<uint8_t>(previous[i] + 1 + draw(random, 250));
        }
        const Area expected = reference_picture(previous, current, 320, 200);
        // The whole area is compared below, so bytes left by the trial before have to go.
        std::fill(out.begin(), out.end(), 0xEE);
        uint8_t* end = encode();
        ASSERT_EQ(end == nullptr ? -1 : end - out.data(), expected.end) << "trial " << trial;
        // This also covers what lies beyond the end: dropped zeros, the pad byte and the rows
        // written before giving up.
        ASSERT_TRUE(out == expected.bytes) << "trial " << trial;
    }
}

}  // namespace
