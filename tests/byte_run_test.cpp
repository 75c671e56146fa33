/*
 * Checks the byte run encoder one row at a time through encode_byte_run_row, then over pictures
 * through encode_byte_run. An encoded row is a packet count byte and then packets: a length of 3
 * to 127 with the value to repeat, or 256 - k with k literal bytes. Expected bytes come from cases
 * worked by hand and from reference_row, on which reference_picture builds. Output areas start
 * filled with 0xEE, which shows the places the encoder left alone.
 */
#include "fliwrite/byte_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "bytes.h"
#include "varied_pictures.h"

namespace {

Bytes repeat(uint8_t value, size_t count) { return Bytes(count, value); }

Bytes alternating(size_t count) {
    Bytes row(count);
    for (size_t i = 0; i < count; ++i) row[i] = static_cast<uint8_t>(1 + i % 2);
    return row;
}

// Cutting the copy at the returned pointer makes a comparison check the length too. A row must not
// exceed 32767 pixels, as its width goes through int16_t.
Bytes encode_row(const Bytes& row) {
    Bytes out(2 * row.size() + 16, 0xEE);
    uint8_t* end = encode_byte_run_row(row.data(), out.data(), static_cast<int16_t>(row.size()));
    out.resize(static_cast<size_t>(end - out.data()));
    return out;
}

// The row encoder step by step as its rules read, one pixel at a time: the reference for
// the block scans of the real one.
Bytes reference_row(const Bytes& row) {
    Bytes out{0};
    size_t tally = 0, x = 0, n = row.size(), literal = 0, literal_length = 0;
    // Writes the pending literal as packets of at most 127 bytes headed by 256 - k: 320 pixels
    // give 127, 127 and 66 with heads 0x81, 0x81 and 0xBE. With nothing pending it writes nothing,
    // so a run that opens the row has no empty packet before it.
    auto flush = [&] {
        while (literal_length > 0) {
            size_t k = std::min<size_t>(literal_length, 127);
            out.push_back(static_cast<uint8_t>(256 - k));
            out.insert(out.end(), row.begin() + static_cast<long>(literal),
                       row.begin() + static_cast<long>(literal + k));
            literal += k;
            literal_length -= k;
            ++tally;
        }
    };
    while (n >= 3) {
        // The cap of 127 splits longer runs and the rest is judged afresh: 130 equal pixels give
        // runs of 127 and 3, but 128 give a run of 127 and a literal of one.
        size_t limit = std::min<size_t>(n, 127), r = 1;
        while (r < limit && row[x + r] == row[x]) ++r;
        // A stretch of one or two joins the literal a pixel at a time. In 07 07 01 01 01, r first
        // reaches 3 at index 2, where the literal FE 07 07 must go out ahead of the run.
        if (r < 3) {
            ++literal_length;
            ++x;
            --n;
        } else {
            flush();
            out.push_back(static_cast<uint8_t>(r));
            out.push_back(row[x]);
            ++tally;
            x += r;
            n -= r;
            literal = x;
            literal_length = 0;
        }
    }
    literal_length += n;
    flush();
    // Keeps the low 8 bits of the count. A row of 32767 pixels needs at least 259 packets, as 258
    // of 127 cover 32766, and 259 is stored as 3.
    out[0] = static_cast<uint8_t>(tally);
    return out;
}

TEST(EncodeByteRunRow, GivesTheBytesOfEachCase) {
    struct Case {
        const char* name;
        Bytes row;
        Bytes encoded;
    };
    const uint8_t v = 0x5A;
    Bytes alternating_row = alternating(320);
    std::vector<Case> cases = {
        {"320 equal", repeat(v, 320), hex("03 7F 5A 7F 5A 42 5A")},
        {"no three equal", alternating_row,
         hex("03 81") + Bytes(alternating_row.begin(), alternating_row.begin() + 127) + hex("81") +
             Bytes(alternating_row.begin() + 127, alternating_row.begin() + 254) + hex("BE") +
             Bytes(alternating_row.begin() + 254, alternating_row.end())},
        {"pair literal, triple run", hex("07 07 01 01 01 02 03 04"), hex("03 FE 07 07 03 01 FD 02 03 04")},
        {"final pair literal", hex("01 02 02 02 03 03"), hex("03 FF 01 03 02 FE 03 03")},
        {"three equal", hex("03 03 03"), hex("01 03 03")},
        {"128 equal", repeat(v, 128), hex("02 7F 5A FF 5A")},
        {"129 equal", repeat(v, 129), hex("02 7F 5A FE 5A 5A")},
        {"130 equal then two", repeat(v, 130) + hex("05 06"), hex("03 7F 5A 03 5A FE 05 06")},
        {"run between literals", hex("04 04") + repeat(9, 10) + hex("01 02"), hex("03 FE 04 04 0A 09 FE 01 02")},
        {"width 0", {}, hex("00")},
        {"width 1", hex("08"), hex("01 FF 08")},
        {"width 2 equal", hex("08 08"), hex("01 FE 08 08")},
        {"triple at the end", hex("01 02 03 04 05 06 07 08 09 0A 05 05 05"),
         hex("02 F6 01 02 03 04 05 06 07 08 09 0A 03 05")},
    };
    for (const Case& c : cases) EXPECT_EQ(encode_row(c.row), c.encoded) << c.name;
    EXPECT_EQ(encode_row(alternating_row).size(), 324u);
}

TEST(EncodeByteRunRow, AgreesWithTheRulesOnRandomRows) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 3000; ++trial) {
        Bytes row;
        // Widths 0 to 299 come once each and so cross the cap of 127; later trials use 320.
        size_t width = trial < 300 ? static_cast<size_t>(trial) : 320;
        uint8_t values = static_cast<uint8_t>(1 + random() % 4);
        while (row.size() < width) {
            size_t length = random() % 4 == 0 ? 1 + random() % 200 : 1 + random() % 4;
            row.insert(row.end(), std::min(length, width - row.size()), static_cast<uint8_t>(random() % values));
        }
        ASSERT_EQ(encode_row(row), reference_row(row)) << "trial " << trial;
    }
}

// Holds a zeroed picture of 320 by 200 and an output area with room past the limit of 60000. The
// encoder finishes a row before it gives up, so 59999 bytes and one more row must fit.
class EncodeByteRun : public ::testing::Test {
protected:
    Bytes pixels = Bytes(64000, 0);
    Bytes out = Bytes(70000, 0xEE);

    void set_row(size_t y, const Bytes& row) { std::copy(row.begin(), row.end(), pixels.begin() + 320 * y); }
    uint8_t* encode() { return encode_byte_run(pixels.data(), out.data(), 320, 200); }
};

TEST_F(EncodeByteRun, PictureOfOneValueGives1400Bytes) {
    std::fill(pixels.begin(), pixels.end(), 0x5A);
    uint8_t* end = encode();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end - out.data(), 1400);
    for (size_t y = 0; y < 200; ++y) {
        EXPECT_EQ(Bytes(out.begin() + 7 * y, out.begin() + 7 * y + 7), hex("03 7F 5A 7F 5A 42 5A")) << y;
    }
}

TEST_F(EncodeByteRun, OddLengthCountsAPadByteItDoesNotWrite) {
    set_row(0, hex("01 02"));  // 01 FE 01 02 and 7F 00 7F 00 40 00 for the rest: 10 bytes
    uint8_t* end = encode_byte_run(pixels.data(), out.data(), 320, 1);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end - out.data(), 10);
    pixels[2] = 3;  // 02 FD 01 02 03 7F 00 7F 00 3F 00: 11 bytes and the pad
    end = encode_byte_run(pixels.data(), out.data(), 320, 1);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end - out.data(), 12);
    // The first call ended at 10 and the second wrote 11 bytes, so place 11 still holds the fill
    // although the returned length includes it.
    EXPECT_EQ(out[11], 0xEE);
}


// Rows 0 to 183 like 1, 2, 1, 2 (324 bytes each) and rows 185 to 199 of one value (7 bytes
// each); row 184, a literal of k bytes and then one value, brings the total to 59999 or 60000.
TEST_F(EncodeByteRun, TotalOf59999FitsWithItsPadAnd60000DoesNot) {
    for (uint32_t total : {59999u, 60000u}) {
        for (size_t y = 0; y < 184; ++y) set_row(y, alternating(320));
        for (size_t y = 185; y < 200; ++y) set_row(y, repeat(9, 320));
        uint32_t wanted = total - 184 * 324 - 15 * 7;
        // Lengthens the literal until row 184 supplies the 278 or 279 bytes the other rows leave
        // open. k = 272 gives 1 byte for the count, 275 for three literals and 2 for the run of
        // 48, in all 278. The assertion ends the test if no k below 320 fits.
        size_t k = 0;
        while (encode_row(alternating(k) + repeat(9, 320 - k)).size() != wanted) ASSERT_LT(++k, 320u);
        set_row(184, alternating(k) + repeat(9, 320 - k));

        uint8_t* end = encode();
        if (total == 59999) {
            ASSERT_NE(end, nullptr);
            // The limit is tested before the pad is added, so a returned length of 60000 is
            // allowed.
            EXPECT_EQ(end - out.data(), 60000);
        } else {
            EXPECT_EQ(end, nullptr);
        }
    }
}

TEST_F(EncodeByteRun, StopsAfterTheRowThatReachesTheLimit) {
    for (size_t y = 0; y < 200; ++y) set_row(y, alternating(320));
    // 185 rows make 59940 bytes, still under 60000, so one more row is encoded and brings the
    // total to 60264.
    EXPECT_EQ(encode(), nullptr);
    // 186 rows of 324 bytes were written; rows 186 to 199 were not encoded.
    EXPECT_NE(out[186 * 324 - 1], 0xEE);
    EXPECT_TRUE(std::all_of(out.begin() + 186 * 324, out.end(), [](uint8_t b) { return b == 0xEE; }));
}

TEST(EncodeByteRunRow, AgreesWithTheRulesOnVariedRowsOfAnyWidth) {
    std::mt19937 random(23);
    for (int trial = 0; trial < 1500; ++trial) {
        size_t width = trial < 130 ? static_cast<size_t>(trial) : 1 + draw(random, 1400);
        if (trial % 500 == 499) width = 32767;
        Bytes row = varied_row(random, width, trial % 5);
        ASSERT_EQ(encode_row(row), reference_row(row)) << "trial " << trial << ", width " << width;
    }
}

// The picture encoder as its rules read, over reference rows: the area as it is left, and the
// returned place's distance from its start (-1 for none).
struct Area {
    // Same size and fill as the fixture's out, so both can be compared whole, past the end as
    // well.
    Bytes bytes = Bytes(70000, 0xEE);
    long end = -1;
};

Area reference_picture(const Bytes& pixels, size_t width, size_t height) {
    Area area;
    size_t total = 0;
    for (size_t y = 0; y < height; ++y) {
        const auto first = pixels.begin() + static_cast<long>(y * width);
        const Bytes row = reference_row(Bytes(first, first + static_cast<long>(width)));
        std::copy(row.begin(), row.end(), area.bytes.begin() + static_cast<long>(total));
        total += row.size();
        // The row that reaches the limit is already copied, so it stays in the area while end
        // remains -1.
        if (total >= 60000) return area;
    }
    area.end = static_cast<long>(total + total % 2);
    return area;
}

// Every fourth picture has about 185 rows of noise, which bring it to either side of the limit.
TEST_F(EncodeByteRun, AgreesWithTheRulesOnVariedPictures) {
    std::mt19937 random(29);
    for (int trial = 0; trial < 80; ++trial) {
        pixels = varied_picture(random, 320, 200, trial % 2 == 0 ? 5 : 3);
        if (trial % 4 == 3) {
            const size_t noisy = 182 + draw(random, 8);
            for (size_t i = 0; i < 320 * noisy; ++i) pixels[i] = static_cast<uint8_t>(random());
        }
        const Area expected = reference_picture(pixels, 320, 200);
        // Without this, bytes from the trial before could remain past the new end and differ from
        // the expected area.
        std::fill(out.begin(), out.end(), 0xEE);
        uint8_t* end = encode();
        ASSERT_EQ(end == nullptr ? -1 : end - out.data(), expected.end) << "trial " << trial;
        ASSERT_TRUE(out == expected.bytes) << "trial " << trial;
    }
}

}  // namespace
