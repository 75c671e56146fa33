/*
 * Checks encode_word_delta, which writes the changes between two pictures as lines of packets made
 * of two-pixel pairs. Each test builds a previous and a current Picture; encode() lends both to
 * the encoder as Screen records and sorts the outcome into data, empty or given up. Fixed cases
 * compare the data with literal bytes, and the two random tests compare it with Reference, which
 * follows the packing rules one pair at a time. apply_strictly, and in one test decode_word_delta,
 * then turn the previous picture into the current one in place, so its old pixels must be taken
 * before that.
 */
#include "fliwrite/word_delta.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bytes.h"
#include "fli/decode_flc.h"
#include "fliwrite/encode_limits.h"

namespace {

// A picture of `width` by `height` whose rows lie `stride` bytes apart, with its screen record.
struct Picture {
    uint16_t width, height, stride;
    Bytes pixels;
    Bytes colours = Bytes(768, 0);

    // A stride of 0 stands for rows without a gap: Picture(5, 2) holds 10 bytes and Picture(321,
    // 7, 400) holds 2800.
    Picture(uint16_t w, uint16_t h, uint16_t s = 0) : width(w), height(h), stride(s ? s : w), pixels(size_t{stride} * h, 0) {}
    uint8_t& at(size_t x, size_t y) { return pixels[y * stride + x]; }
    // The record points into this object's vectors, so it holds good while the Picture lives and
    // they are not resized. What a decoder writes through it lands in this picture.
    Screen screen() {
        return Screen{width, height, stride, pixels.data(), colours.data(), uint32_t{width} * height, nullptr};
    }
    // The rows alone, back to back.
    Bytes rows() const {
        Bytes out;
        for (size_t y = 0; y < height; ++y)
            out.insert(out.end(), pixels.begin() + static_cast<long>(y * stride),
                       pixels.begin() + static_cast<long>(y * stride + width));
        return out;
    }
};

// The encoder's data, "none" for the empty result and "null" when it gave up.
struct Encoded {
    enum { DATA, EMPTY, GAVE_UP } result;
    Bytes data;
};

// Also checks that nothing is written past the limit and a row's slack.
Encoded encode(Picture& previous, Picture& current, uint32_t limit = UINT32_MAX) {
    Screen p = previous.screen(), c = current.screen();
    Bytes out(4u * current.width * current.height + 64, 0xEE);
    uint8_t* end = encode_word_delta(&p, &c, out.data(), limit);
    // With the default limit the sum exceeds the buffer, so bound is the buffer's end and no tail
    // is left to check. A small limit such as 50 leaves a tail that must still hold the 0xEE
    // filler.
    const size_t bound = std::min<size_t>(out.size(), size_t{limit} + flc_row_slack(current.width));
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(bound), out.end(), [](uint8_t b) { return b == 0xEE; }));
    if (end == nullptr) return {Encoded::GAVE_UP, {}};
    // An end two bytes in means that no line followed the place of the line count. The count is
    // not stored in this case either, so the bytes there are still the filler and are not handed
    // on as data.
    if (end == out.data() + 2) {
        EXPECT_EQ(out[0], 0xEE);  // nothing written
        return {Encoded::EMPTY, {}};
    }
    out.resize(static_cast<size_t>(end - out.data()));
    return {Encoded::DATA, out};
}

uint16_t word_at(const Bytes& data, size_t at) { return static_cast<uint16_t>(data[at] | data[at + 1] << 8); }

// Applies the data to `picture` as the format reads it, and fails on anything this encoder
// must not write: a word for a line's last pixel or of no meaning, a skip past the picture, a
// packet that writes nothing, reaches past its row's end or claims a count of -128, or data
// after the last line.
::testing::AssertionResult apply_strictly(const Bytes& data, Picture& picture) {
    size_t at = 2, y = 0;
    for (size_t lines = word_at(data, 0); lines > 0; --lines) {
        uint16_t word;
        // Both top bits set mark a skip of 0x10000 - word lines: 0xFFFD passes 3 lines and 0xC000
        // passes 0x4000. Several skips may follow each other, and none uses up one of `lines`.
        while (((word = word_at(data, at)) & 0xC000) == 0xC000) {
            y += 0x10000u - word;
            at += 2;
        }
        at += 2;
        if (word & 0xC000) return ::testing::AssertionFailure() << "word " << word << " on line " << y;
        if (y >= picture.height) return ::testing::AssertionFailure() << "line " << y << " past the picture";
        size_t x = 0;
        for (size_t packet = 0; packet < word; ++packet) {
            x += data[at];
            // The count is signed: 02 is followed by two pairs written out, while FC is -4 and
            // repeats the one pair after it four times.
            int count = static_cast<int8_t>(data[at + 1]);
            at += 2;
            size_t pairs = static_cast<size_t>(count < 0 ? -count : count);
            if (count == 0 || count == -128 || x + 2 * pairs > picture.width)
                return ::testing::AssertionFailure() << "packet " << packet << " of line " << y << ": column " << x
                                                     << ", count " << count;
            for (size_t i = 0; i < 2 * pairs; ++i) picture.at(x + i, y) = data[at + (count < 0 ? i % 2 : i)];
            at += count < 0 ? 2 : 2 * pairs;
            x += 2 * pairs;
        }
        ++y;
    }
    if (at != data.size()) return ::testing::AssertionFailure() << at << " bytes of " << data.size() << " used";
    return ::testing::AssertionSuccess();
}

// The encoder as its rules read, every search one pair at a time: the reference for the block
// scans of the real one. Empty when it would give up.
struct Reference {
    // Both hold the rows without gaps, and as references they need vectors that outlive the
    // object; temporaries made in the same expression as the encode call do.
    const Bytes& previous;
    const Bytes& current;
    size_t width;
    Bytes out{};
    // `column` is where the next packet's skip is counted from, and `tally` the packets of the
    // line so far. Both run on from the first segment of an odd line into the second.
    size_t column = 0, tally = 0;

    bool pair_agrees(size_t row, size_t c) const {
        return previous[row + c] == current[row + c] && previous[row + c + 1] == current[row + c + 1];
    }
    bool pairs_equal(size_t row, size_t a, size_t b) const {
        return current[row + a] == current[row + b] && current[row + a + 1] == current[row + b + 1];
    }
    void put(size_t row, size_t c) {
        out.push_back(current[row + c]);
        out.push_back(current[row + c + 1]);
    }
    // Packs the n pairs from column `base` on: it passes over agreeing pairs, writes the skip,
    // chooses a run or a literal, and starts again until no changed pair is left. Agreeing pairs
    // at the end write nothing; `column` stays behind them for a segment that follows.
    void segment(size_t row, size_t base, size_t n) {
        auto col = [&](size_t i) { return base + 2 * i; };
        // Agreement ends a packet where two pairs in a row agree, or where the segment's last pair
        // does. A lone agreeing pair inside a literal costs 2 bytes, no more than the skip and
        // count of a new packet would.
        auto agrees = [&](size_t i) { return pair_agrees(row, col(i)) && (i + 1 == n || pair_agrees(row, col(i + 1))); };
        auto run3 = [&](size_t i) {
            return i + 3 <= n && pairs_equal(row, col(i), col(i + 1)) && pairs_equal(row, col(i + 1), col(i + 2));
        };
        size_t x = 0;
        for (;;) {
            while (x < n && pair_agrees(row, col(x))) ++x;
            if (x == n) return;
            size_t skip = col(x) - column;
            // A skip byte holds at most 255, so a longer way is broken by unchanged pairs written
            // again: 600 leaves 343 and then 86. The cap of skip - 2 keeps the filler pair clear
            // of the changed one: 256 gives a filler of 254 and a skip of 0, where 255 would take
            // the remainder below zero.
            while (skip > 255) {
                size_t filler = std::min<size_t>(255, skip - 2);
                out.push_back(static_cast<uint8_t>(filler));
                out.push_back(1);
                put(row, column + filler);
                ++tally;
                column += filler + 2;
                skip -= filler + 2;
            }
            out.push_back(static_cast<uint8_t>(skip));
            ++tally;
            size_t window = std::min<size_t>(127, n - x), run = 1;
            while (run < window && pairs_equal(row, col(x), col(x + run))) ++run;
            size_t length = 0;
            // The run is measured before agreement is looked at, so ten equal pairs with two
            // agreeing ones among them count as a run and are then cut at those two. A run packet
            // can therefore end up shorter than 3 pairs.
            if (run >= 3) {
                while (length < run && (length == 0 || !agrees(x + length))) ++length;
                // The negative count as a byte: 10 pairs give F6, and the 127 that the window
                // allows give 81, so 80 cannot arise.
                out.push_back(static_cast<uint8_t>(256 - length));
                put(row, col(x));
            } else {
                while (length < window && (length == 0 || !(agrees(x + length) || run3(x + length)))) ++length;
                // A literal also stops ahead of three equal pairs, which take 4 bytes as a run and
                // 6 here. Its first pair is taken without a test, so each packet moves x on.
                out.push_back(static_cast<uint8_t>(length));
                for (size_t i = 0; i < length; ++i) put(row, col(x + i));
            }
            x += length;
            column = col(x);
        }
    }
    // Gives an empty vector when pairs cannot cover some changed line of odd width. Identical
    // pictures give the two zero bytes of the line count instead, so the tests settle that outcome
    // before they compare data.
    Bytes encode(size_t height) {
        out = {0, 0};
        size_t lines = 0, skipped = 0;
        for (size_t y = 0; y < height; ++y) {
            size_t row = y * width;
            if (std::equal(previous.begin() + static_cast<long>(row), previous.begin() + static_cast<long>(row + width),
                           current.begin() + static_cast<long>(row))) {
                // Unchanged lines are held back until a changed one follows, so those at the
                // bottom never reach the data.
                ++skipped;
                continue;
            }
            for (; skipped > 0; skipped -= std::min<size_t>(skipped, 0x4000)) {
                // 0x4000 is the longest skip whose word keeps both top bits: it gives 0xC000, and
                // one line more would give 0xBFFF. A skip of 0x4002 lines goes as 0xC000 and
                // 0xFFFE.
                size_t word = 0x10000 - std::min<size_t>(skipped, 0x4000);
                out.push_back(static_cast<uint8_t>(word));
                out.push_back(static_cast<uint8_t>(word >> 8));
            }
            size_t apart = width;
            if (width % 2 != 0) {
                // An odd line needs one agreeing pixel left out so that the rest falls into pairs.
                // It has to stand at an even column, or both sides would have an odd length: in a
                // width of 5, leaving out column 2 gives one pair on each side.
                apart = 0;
                while (apart < width && previous[row + apart] != current[row + apart]) apart += 2;
                if (apart >= width) return {};
            }
            // The packet count stands before the packets but is known after them, so its place is
            // kept and filled in below. An index is used, since `out` may move its bytes as it
            // grows.
            size_t count_at = out.size();
            out.insert(out.end(), {0, 0});
            column = tally = 0;
            segment(row, 0, apart / 2);
            // `column` is not reset here, so the second segment's first skip takes in the pixel
            // left out.
            if (apart < width) segment(row, apart + 1, (width - apart - 1) / 2);
            out[count_at] = static_cast<uint8_t>(tally);
            out[count_at + 1] = static_cast<uint8_t>(tally >> 8);
            ++lines;
        }
        out[0] = static_cast<uint8_t>(lines);
        out[1] = static_cast<uint8_t>(lines >> 8);
        return out;
    }
};

using Changes = std::vector<std::pair<size_t, uint8_t>>;  // pixel index in the picture, new value

Changes fill(size_t from, size_t to, uint8_t value) {
    Changes changes;
    for (size_t i = from; i < to; ++i) changes.push_back({i, value});
    return changes;
}

// The previous picture holds 1, 2, 3, ... row by row (wrapping past 255, never 0).
Picture counting(uint16_t width, uint16_t height, uint16_t stride = 0) {
    Picture p(width, height, stride);
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>(1 + i % 255);
    return p;
}

struct Case {
    const char* name;
    uint16_t width, height;
    Changes before, after;  // made to the counting picture: the previous one, then the current one
    std::string expected;   // the data in hexadecimal, "" when the encoder gives up
};

TEST(WordDelta, EncodesTheCasesOfTheFormat) {
    Changes literal_then_run = fill(4, 10, 9);
    for (size_t i = 0; i < 4; ++i) literal_then_run.push_back({i, static_cast<uint8_t>(100 + i)});
    const Case cases[] = {
        {"one pixel: its pair as a literal", 8, 1, {}, {{3, 0}}, "01 00 01 00 02 01 03 00"},
        {"unchanged lines above skipped, below left out", 4, 5, {}, {{12, 0}}, "01 00 FD FF 01 00 00 01 00 0E"},
        {"lines apart", 2, 4, {}, {{0, 0}, {7, 0}}, "02 00 01 00 00 01 00 02 FE FF 01 00 00 01 07 00"},
        {"equal pairs as one run", 32, 1, {}, fill(4, 24, 7), "01 00 01 00 04 F6 07 07"},
        {"a run cut short where two pairs agree", 24, 1, fill(8, 12, 7), fill(0, 20, 7),
         "01 00 02 00 00 FC 07 07 04 FC 07 07"},
        {"a literal gives way to three equal pairs", 16, 1, {}, literal_then_run,
         "01 00 02 00 00 02 64 65 66 67 00 FD 09 09"},
        {"a skip of 600 columns: two pairs written again", 640, 1, {}, {{600, 0}},
         "01 00 03 00 FF 01 01 02 FF 01 03 04 56 01 00 5C"},
        {"a skip of 256 columns", 300, 1, {}, {{256, 0}}, "01 00 02 00 FE 01 FF 01 00 01 00 03"},
        {"odd width, last pixel: pairs that end at the row's end", 5, 1, {}, {{4, 0}}, "01 00 01 00 03 01 04 00"},
        {"odd width, first and last pixels: pairs either side of an agreeing one", 5, 1, {}, {{0, 0}, {4, 0}},
         "01 00 02 00 00 01 00 02 01 01 04 00"},
        {"odd width, every even column of a line changed", 5, 2, {}, {{5, 0}, {7, 0}, {9, 0}}, ""},
        {"width 1", 1, 3, {}, {{1, 0}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture previous = counting(c.width, c.height);
        for (auto [at, value] : c.before) previous.pixels[at] = value;
        // Copied once `before` is applied, so those changes are in both pictures and the pixels
        // agree where `after` writes the same value.
        Picture current = previous;
        for (auto [at, value] : c.after) current.pixels[at] = value;
        Encoded result = encode(previous, current);
        if (c.expected.empty()) {
            EXPECT_EQ(result.result, Encoded::GAVE_UP);
            continue;
        }
        // Has to end the test on failure, because apply_strictly reads the first words without
        // looking at the data's size.
        ASSERT_EQ(result.result, Encoded::DATA);
        EXPECT_EQ(result.data, hex(c.expected));
        EXPECT_TRUE(apply_strictly(result.data, previous));
        EXPECT_EQ(previous.pixels, current.pixels);
    }
}

TEST(WordDelta, LongStretchesGoInPacketsOf127Pairs) {
    // 130 changed pairs with no three equal: a literal of 127 pairs and one of 3.
    Picture previous = counting(260, 1), current = previous;
    // The values 200, 201, 202 repeat every three pixels, so neighbouring pairs differ. Pixels 199
    // to 201 held 200, 201, 202 and become 201, 202, 200, so even there each pixel changes.
    for (size_t i = 0; i < 260; ++i) current.pixels[i] = static_cast<uint8_t>(200 + i % 3);
    Encoded literal = encode(previous, current);
    Bytes expected = hex("01 00 02 00 00 7F") + Bytes(current.pixels.begin(), current.pixels.begin() + 254) + hex("00 03") +
                     Bytes(current.pixels.begin() + 254, current.pixels.end());
    EXPECT_EQ(literal.data, expected);

    // The same but pairs 126 and 127 agree: the first literal stops short of them.
    Picture short_of = current;
    // Pixels 252 to 255 get their old values back. Pair 126 is the last that fits in the packet
    // and pair 127 lies beyond it, so the encoder has to look past the packet's end to see that
    // both agree. The literal takes 126 pairs, 7E, and the next one skips 4 columns.
    std::copy_n(previous.pixels.begin() + 252, 4, short_of.pixels.begin() + 252);
    expected = hex("01 00 02 00 00 7E") + Bytes(current.pixels.begin(), current.pixels.begin() + 252) + hex("04 02") +
               Bytes(current.pixels.begin() + 256, current.pixels.end());
    EXPECT_EQ(encode(previous, short_of).data, expected);

    // A line of 64 pairs whose last one agrees: a literal of 63.
    Picture line = counting(128, 1), last_agrees = line;
    for (size_t i = 0; i < 126; ++i) last_agrees.pixels[i] = static_cast<uint8_t>(200 + i % 3);
    EXPECT_EQ(encode(line, last_agrees).data,
              hex("01 00 01 00 00 3F") + Bytes(last_agrees.pixels.begin(), last_agrees.pixels.begin() + 126));

    // 200 equal pairs: runs of 127 and 73.
    Picture wide = counting(460, 1), runs = wide;
    // Pixels 8 and 263 held 9 already, but the other pixel of each pair changes, so no pair agrees
    // and the run is not cut. The counts are 256 - 127 = 0x81 and 256 - 73 = 0xB7.
    std::fill_n(runs.pixels.begin(), 400, 9);
    EXPECT_EQ(encode(wide, runs).data, hex("01 00 02 00 00 81 09 09 00 B7 09 09"));
}

TEST(WordDelta, IdenticalPicturesGiveTheEmptyResult) {
    Picture previous = counting(321, 7, 400), current = previous;
    // What lies between the rows is not the picture's.
    current.pixels[330] ^= 1;
    EXPECT_EQ(encode(previous, current).result, Encoded::EMPTY);
}

TEST(WordDelta, LineSkipsPastTheLargestWordAreSplit) {
    Picture previous(2, 0x4000 + 3), current = previous;
    current.at(1, 0x4000 + 2) = 5;
    EXPECT_EQ(encode(previous, current).data, hex("01 00 00 C0 FE FF 01 00 00 01 00 05"));
}

TEST(WordDelta, GivesUpOnceTheLinesReachTheLimit) {
    Picture previous = counting(8, 4), current = previous;
    for (uint8_t& b : current.pixels) b ^= 0x80;
    // Each line: its packet count and a literal of 4 pairs, 12 bytes; after the line count 2.
    EXPECT_EQ(encode(previous, current, 51).result, Encoded::DATA);
    // The lines end at 2 + 4 * 12 = 50 bytes, and reaching the limit is enough to give up, so 51
    // is the least that lets the data through. With 15, the first line ends at 14 and the second
    // goes over.
    EXPECT_EQ(encode(previous, current, 50).result, Encoded::GAVE_UP);
    EXPECT_EQ(encode(previous, current, 15).result, Encoded::GAVE_UP);
}

// Pictures of every kind of change, of many widths, even and odd, and rows further apart than
// the picture is wide: the data applied as the format reads it turns the previous picture into
// the current one, as the reader's own decoder does too, and is what the rules give.
TEST(WordDelta, AnyPictureDecodesToTheCurrentOneAsTheRulesGive) {
    std::mt19937 random(7);
    auto any = [&](uint32_t below) { return static_cast<uint32_t>(random() % below); };
    int data = 0, gave_up = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const uint16_t width = static_cast<uint16_t>(1 + any(trial % 4 == 0 ? 1100 : 80));
        const uint16_t height = static_cast<uint16_t>(1 + any(12));
        const uint16_t stride = static_cast<uint16_t>(width + (trial % 3 == 0 ? any(9) : 0));
        Picture previous(width, height, stride);
        for (size_t at = 0; at < previous.pixels.size();) {
            size_t length = std::min<size_t>(1 + any(any(3) ? 40 : 3), previous.pixels.size() - at);
            std::fill_n(previous.pixels.begin() + static_cast<long>(at), length, static_cast<uint8_t>(any(4)));
            at += length;
        }
        Picture current = previous;
        for (int spot = 0, spots = static_cast<int>(any(30)); spot < spots; ++spot) {
            size_t y = any(height), x = any(width), length = std::min<size_t>(1 + any(any(4) ? 6 : 600), width - x);
            uint8_t value = static_cast<uint8_t>(any(5));
            for (size_t i = 0; i < length; ++i)
                current.at(x + i, y) = any(3) ? value : static_cast<uint8_t>(any(256));
        }
        if (trial % 7 == 0) current.at(width - 1, any(height)) ^= 1;

        // Taken before the decoder writes into `previous`, as the comparisons below need the
        // pictures the encoder saw.
        Bytes rows_before = previous.rows(), rows_after = current.rows();
        // Made for the check inside encode() that a limit is overstepped by no more than the row's
        // slack; the outcome itself is not used.
        encode(previous, current, any(2000));
        Encoded result = encode(previous, current);
        Bytes expected = Reference{rows_before, rows_after, width}.encode(height);
        SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(width) + "x" + std::to_string(height));
        if (result.result == Encoded::EMPTY) {
            EXPECT_EQ(rows_before, rows_after);
            continue;
        }
        if (result.result == Encoded::GAVE_UP) {
            EXPECT_TRUE(expected.empty());
            ++gave_up;
            continue;
        }
        ++data;
        EXPECT_EQ(result.data, expected);
        // Applied to a copy, because `previous` has to reach decode_word_delta with its old
        // pixels.
        Picture strict = previous;
        ASSERT_TRUE(apply_strictly(result.data, strict));
        EXPECT_EQ(strict.rows(), rows_after);
        Screen decoded = previous.screen();
        decode_word_delta(result.data.data(), static_cast<uint32_t>(result.data.size()), &decoded);
        EXPECT_EQ(previous.rows(), rows_after);
    }
    // The loop leaves a trial early with `continue`, so these counts show that enough trials
    // reached the data comparison and the give-up branch.
    EXPECT_GT(data, 300);
    EXPECT_GT(gave_up, 3);
}

// Pictures of each kind the encoder meets, in widths about the lengths its scans work in (16
// and 64 pairs, a packet's 127, a skip's 255 columns), odd ones among them, up to the widest:
// the data is what the rules give.
TEST(WordDelta, EveryKindOfPictureInEveryWidthGivesWhatTheRulesGive) {
    std::mt19937 random(11);
    auto any = [&](uint32_t below) { return static_cast<uint32_t>(random() % below); };
    // A line of runs of a few colours, their lengths about the edges of the scans.
    auto runs = [&](Picture& p, size_t y) {
        // Lengths in pixels: 254 fill the 127 pairs of a packet, and 255 to 257 lie about the
        // largest skip byte. An odd length moves the colour's edge into the middle of a pair.
        const uint32_t lengths[] = {1, 2, 3, 4, 5, 6, 7, 31, 32, 33, 127, 128, 129, 254, 255, 256, 257, 258};
        for (size_t x = 0; x < p.width;) {
            const size_t drawn = any(3) ? 1 + any(40) : lengths[any(std::size(lengths))];
            const size_t length = std::min<size_t>(drawn, p.width - x);
            std::fill_n(&p.at(x, y), length, static_cast<uint8_t>(1 + any(4)));
            x += length;
        }
    };
    using Change = void (*)(Picture& previous, Picture& current, size_t y, decltype(any)& pick);
    // Change is a plain function pointer, so these lambdas can capture nothing and get the
    // generator as `pick`.
    const std::pair<const char*, Change> kinds[] = {
        // Every pixel, but in an odd line one at an even column that pairs cannot cover.
        {"every pixel changed", [](Picture& previous, Picture& current, size_t y, decltype(any)& pick) {
             for (size_t x = 0; x < current.width; ++x) current.at(x, y) = static_cast<uint8_t>(previous.at(x, y) + 1);
             if (current.width % 2 != 0) {
                 // In a width of 5, pick(3) gives column 0, 2 or 4. Restoring that pixel lets
                 // pairs cover the rest of the line; without it each odd line of this kind would
                 // make the encoder give up.
                 const size_t x = 2 * pick(current.width / 2 + 1);
                 current.at(x, y) = previous.at(x, y);
             }
         }},
        {"noise", [](Picture& previous, Picture& current, size_t y, decltype(any)& pick) {
             for (size_t x = 0; x < current.width; ++x) {
                 previous.at(x, y) = static_cast<uint8_t>(pick(256));
                 current.at(x, y) = static_cast<uint8_t>(pick(256));
             }
         }},
        {"spans of one colour far apart", [](Picture&, Picture& current, size_t y, decltype(any)& pick) {
             for (size_t x = pick(600); x < current.width; x += 1 + pick(900)) {
                 const size_t length = std::min<size_t>(1 + pick(pick(2) ? 12 : 300), current.width - x);
                 std::fill_n(&current.at(x, y), length, static_cast<uint8_t>(pick(6)));
                 x += length;
             }
         }},
        {"one pixel of a pair changed here and there", [](Picture&, Picture& current, size_t y, decltype(any)& pick) {
             for (size_t x = pick(4); x < current.width; x += 1 + pick(pick(2) ? 3 : 70)) current.at(x, y) ^= 1;
         }},
        {"runs that reach into agreeing pixels of their colour", [](Picture& previous, Picture& current, size_t y,
                                                                   decltype(any)& pick) {
             for (size_t x = pick(40); x < current.width; x += 1 + pick(200)) {
                 const size_t length = std::min<size_t>(2 + pick(pick(2) ? 10 : 280), current.width - x);
                 // The colour comes from the old picture's pixel at the span's end, so the tail of
                 // the new run agrees already and the encoder has to find where to cut it.
                 const uint8_t value = previous.at(x + length - 1, y);
                 std::fill_n(&current.at(x, y), length, value);
                 x += length;
             }
         }},
    };
    const uint16_t widths[] = {1,    2,    3,    5,    17,   31,   32,   33,   63,   64,   65,  127,
                               128,  129,  130,  131,  255,  256,  257,  258,  259,  320,  321, 511,
                               512,  513,  640,  1281, 2047, 2048, 2049, 4099, 9001, FLC_WIDTH_MAX - 1, FLC_WIDTH_MAX};
    int data = 0;
    for (uint16_t width : widths) {
        for (const auto& [name, change] : kinds) {
            const uint16_t height = width > 5000 ? 2 : 6;
            Picture previous(width, height);
            for (size_t y = 0; y < height; ++y) runs(previous, y);
            Picture current = previous;
            // The first line unchanged, the others changed as the kind says or drawn anew.
            for (size_t y = 1; y < height; ++y) {
                if (y % 3 == 0) runs(current, y);
                else change(previous, current, y, any);
            }
            SCOPED_TRACE(std::string(name) + ", width " + std::to_string(width));
            Encoded result = encode(previous, current);
            Bytes expected = Reference{previous.rows(), current.rows(), width}.encode(height);
            // A narrow picture may come out unchanged, for example when the first span would start
            // beyond the line's end. The reference then holds two zero bytes, which are not to be
            // compared.
            if (result.result == Encoded::EMPTY) {
                EXPECT_EQ(previous.rows(), current.rows());
                continue;
            }
            if (expected.empty()) {
                EXPECT_EQ(result.result, Encoded::GAVE_UP);
                continue;
            }
            ASSERT_EQ(result.result, Encoded::DATA);
            EXPECT_EQ(result.data, expected);
            EXPECT_TRUE(apply_strictly(result.data, previous));
            EXPECT_EQ(previous.rows(), current.rows());
            ++data;
        }
    }
    // The 35 widths and 5 kinds make 175 pictures, of which more than 120 have to reach the
    // comparison.
    EXPECT_GT(data, 120) << data;
}

}  // namespace
