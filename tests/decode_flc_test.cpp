/*
 * Runs the FLC chunk decoders, the colour loaders and the whole-frame decoder over small
 * hand-built inputs and compares the results with the picture and colours expected. The bytes are
 * put together by small builder functions, copied into a block of their exact size and decoded
 * onto a Target, whose picture, colour map and surroundings are then checked. Tables of cases
 * drive the checks of single chunks and of frames. Other tests watch the port traffic of a shown
 * frame, pass screens with inconsistent fields, and feed random bytes.
 */
#include "fli/decode_flc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fli/decode.h"
#include "fli_build.h"
#include "pc/testing.h"
#include "services/bios.h"

namespace {

// What untouched pixels hold. The pixel cases write other values, so a pixel that should have been
// written and was not stands out.
constexpr uint8_t BACKGROUND = 0xEE;
constexpr uint8_t OUTSIDE = 0xA5;  // guard bytes, and the margin right of each row
// An overrun of up to 64 bytes on either side lands in memory the Target owns, where
// outside_intact finds it.
constexpr size_t GUARD = 64;

// Values wrap after 255. Another first value continues a sequence: counting(7, 8) gives 8 to 14,
// the second row of a picture 7 wide filled from counting(21).
Bytes counting(size_t n, uint8_t first = 1) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}

// A picture of `width` by `height` whose rows lie `stride` bytes apart, as on a display mode
// wider than the picture, fenced by guard bytes: what lies outside the picture must stay.
struct Target {
    uint16_t width, height, stride;
    // stride has to be declared above pixel_store, because members are initialised in the order of
    // declaration and the store's size is worked out from it.
    Bytes pixel_store, map_store;
    Screen screen{};

    // A row_bytes of 0 stands for rows packed at the picture's width. A target of 7 by 5 with rows
    // 9 bytes apart has 45 bytes between its guards, the last 2 of each 9 being margin.
    Target(uint16_t w, uint16_t h, uint16_t row_bytes = 0)
        : width(w), height(h), stride(row_bytes ? row_bytes : w),
          pixel_store(size_t{stride} * h + 2 * GUARD, OUTSIDE), map_store(FLI_COLOUR_MAP_BYTES + 2 * GUARD, OUTSIDE) {
        // Only the picture's own pixels are painted, which leaves the margin of each row at
        // OUTSIDE.
        for (size_t y = 0; y < height; ++y) std::fill_n(pixels() + y * stride, width, BACKGROUND);
        for (size_t i = 0; i < FLI_COLOUR_MAP_BYTES; ++i) map()[i] = static_cast<uint8_t>(0x80 + i % 64);
        // The screen points into this object's own vectors, so a copied Target would still decode
        // onto the first one. The pixel count is width times height and leaves the margins out.
        screen = Screen{width, height, stride, pixels(), map(), uint32_t{width} * height, nullptr};
    }
    uint8_t* pixels() { return pixel_store.data() + GUARD; }
    uint8_t* map() { return map_store.data() + GUARD; }
    // Joins the rows without their margins, so one expected picture serves whatever stride the
    // target has.
    Bytes picture() {
        Bytes p;
        for (size_t y = 0; y < height; ++y) p.insert(p.end(), pixels() + y * stride, pixels() + y * stride + width);
        return p;
    }
    Bytes colours() { return Bytes(map(), map() + FLI_COLOUR_MAP_BYTES); }
    // Looks at the margin after each row and at the guards on both sides of both stores. With
    // packed rows the margin has length 0, and all_of over nothing is true.
    bool outside_intact() {
        auto outside = [](const uint8_t* from, size_t n) { return std::all_of(from, from + n, [](uint8_t v) { return v == OUTSIDE; }); };
        for (size_t y = 0; y < height; ++y)
            if (!outside(pixels() + y * stride + width, stride - width)) return false;
        return outside(pixel_store.data(), GUARD) && outside(pixel_store.data() + pixel_store.size() - GUARD, GUARD) &&
               outside(map_store.data(), GUARD) && outside(map_store.data() + map_store.size() - GUARD, GUARD);
    }
};

// Pixels written at (x, y) onward, within one row.
struct Write {
    uint16_t x, y;
    Bytes pixels;
};

// Later writes cover earlier ones. A write starts at y * width + x, so (2, 1) in a picture 7 wide
// is offset 9. Nothing checks the bounds, so the pixels must fit the picture.
Bytes background_with(uint16_t width, uint16_t height, const std::vector<Write>& writes) {
    Bytes p(size_t{width} * height, BACKGROUND);
    for (const Write& w : writes) std::copy(w.pixels.begin(), w.pixels.end(), p.begin() + w.y * width + w.x);
    return p;
}

// The first differing pixel, for a readable failure.
std::string first_difference(const Bytes& actual, const Bytes& expected, uint16_t width) {
    // mismatch reads expected for as long as actual runs, so expected must be at least as long.
    auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin());
    if (a == actual.end()) return "none";
    // The offset is turned back into a position: 9 in a picture 7 wide is reported as (2, 1).
    auto at = a - actual.begin();
    return "(" + std::to_string(at % width) + ", " + std::to_string(at / width) + "): " + std::to_string(*a) +
           " instead of " + std::to_string(*e);
}

// Untrusted data in a block of exactly its size, so that a read past it is one outside the block.
std::unique_ptr<uint8_t[]> exact_block(const Bytes& bytes) {
    // A vector may own more memory than it uses, and a read into the spare part could pass unseen.
    // Empty input works too, as new with a size of 0 still gives a non-null pointer.
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), block.get());
    return block;
}

using Decoder = void (*)(const uint8_t*, uint32_t, Screen*);

// data is the chunk's body without the chunk header. writes lists what has to change on the
// background; an empty list means that the picture must stay as it was.
struct PixelCase {
    const char* name;
    uint16_t width, height;
    Bytes data;
    std::vector<Write> writes;
};

void expect_decodes(Decoder decoder, const PixelCase& c) {
    SCOPED_TRACE(c.name);
    // Rows as far apart as their width, and further apart, as on the display.
    for (uint16_t stride : {c.width, static_cast<uint16_t>(c.width + 3)}) {
        // A new target for each stride keeps the first round's pixels out of the second. With
        // width 7, row 1 starts at byte 7 and then at byte 10, so a decoder that steps by the
        // width fails the second round once a case reaches row 1.
        Target target(c.width, c.height, stride);
        auto block = exact_block(c.data);
        decoder(block.get(), static_cast<uint32_t>(c.data.size()), &target.screen);
        EXPECT_EQ(first_difference(target.picture(), background_with(c.width, c.height, c.writes), c.width), "none")
            << "rows " << stride << " bytes apart";
        EXPECT_TRUE(target.outside_intact()) << "rows " << stride << " bytes apart";
    }
}

class DecodeFlcTest : public ::testing::Test {
protected:
    // Google Test calls this before each test body, so no test has to call pc_reset for itself.
    void SetUp() override { pc_reset(); }
};

// The line count covers lines that have a packet count, even one of 0, but not the skipped ones:
// with a count of 2, a skip of two lines leads to rows 2 and 3. With a count of 3 and a skip of 4,
// row 4 is drawn and the other two lines fall below the picture.
TEST_F(DecodeFlcTest, WordDeltaWords) {
    // Packet counts are in pairs of pixels, and a column skip starts where the packet before it
    // ended: after 1, 2 at columns 1 and 2, a skip of 1 puts 7, 8 at column 4. Ten pairs from
    // column 2 of a row 7 wide keep five pixels, 1, 2, 1, 2, 1. Cut pixels still use up their
    // input, since the next line's packets must be read from the right byte.
    const PixelCase cases[] = {
        {"a packet of literal pairs after a column skip", 7, 5, word_delta(1, packet_count(1) + literal_pairs(1, {1, 2, 3, 4})),
         {{1, 0, {1, 2, 3, 4}}}},
        {"a negative count repeats one pair", 7, 5, word_delta(1, packet_count(1) + repeated_pair(0, 3, 5, 6)),
         {{0, 0, {5, 6, 5, 6, 5, 6}}}},
        {"a column skip counts from the end of the packet before", 7, 5,
         word_delta(1, packet_count(2) + literal_pairs(1, {1, 2}) + repeated_pair(1, 1, 7, 8)), {{1, 0, {1, 2}}, {4, 0, {7, 8}}}},
        {"a count 0 packet writes nothing", 7, 5, word_delta(1, packet_count(2) + Bytes{3, 0} + literal_pairs(0, {1, 2})),
         {{3, 0, {1, 2}}}},
        {"skipped lines are not counted among the lines", 7, 5,
         word_delta(2, skip_lines(2) + packet_count(1) + literal_pairs(0, {1, 2}) + packet_count(1) + literal_pairs(0, {3, 4})),
         {{0, 2, {1, 2}}, {0, 3, {3, 4}}}},
        {"a packet count of 0 leaves its line as it is", 7, 5,
         word_delta(2, packet_count(0) + packet_count(1) + literal_pairs(0, {1, 2})), {{0, 1, {1, 2}}}},
        {"the last-pixel word sets the last pixel of an odd line", 7, 5,
         word_delta(1, last_pixel(9) + packet_count(1) + literal_pairs(0, {1, 2})), {{0, 0, {1, 2}}, {6, 0, {9}}}},
        {"the last-pixel word of an even line sets its last pixel", 6, 5, word_delta(1, last_pixel(9) + packet_count(0)),
         {{5, 0, {9}}}},
        {"a packet after the last-pixel word writes over it", 7, 5,
         word_delta(1, last_pixel(9) + packet_count(1) + literal_pairs(4, {1, 2, 3, 4})), {{4, 0, {1, 2, 3}}}},
        {"literal pairs past the row's end are cut there", 7, 5,
         word_delta(2, packet_count(1) + literal_pairs(5, {1, 2, 3, 4}) + packet_count(1) + literal_pairs(0, {5, 6})),
         {{5, 0, {1, 2}}, {0, 1, {5, 6}}}},
        {"a repeated pair past the row's end is cut there", 7, 5, word_delta(1, packet_count(1) + repeated_pair(2, 10, 1, 2)),
         {{2, 0, {1, 2, 1, 2, 1}}}},
        {"a column skip past the row's end writes nothing", 7, 5,
         word_delta(1, packet_count(2) + literal_pairs(200, {1, 2}) + literal_pairs(0, {3, 4})), {}},
        {"count -128 repeats 128 pairs", 300, 2, word_delta(1, packet_count(1) + repeated_pair(1, 128, 3, 4)),
         {{1, 0, [] { Bytes b; for (int i = 0; i < 128; ++i) b = b + Bytes{3, 4}; return b; }()}}},
        {"lines past the bottom are not written", 7, 5,
         word_delta(3, skip_lines(4) + packet_count(1) + literal_pairs(0, {1, 2}) + packet_count(1) + literal_pairs(0, {3, 4}) +
                           packet_count(1) + literal_pairs(0, {5, 6})),
         {{0, 4, {1, 2}}}},
        {"a line skip past the bottom ends the chunk", 7, 5,
         word_delta(2, skip_lines(10) + packet_count(1) + literal_pairs(0, {1, 2})), {}},
        {"a word of no kind is passed over", 7, 5, word_delta(1, le16(0x4001) + packet_count(1) + literal_pairs(0, {1, 2})),
         {{0, 0, {1, 2}}}},
        {"a line count of 0 changes nothing", 7, 5, word_delta(0, packet_count(1) + literal_pairs(0, {1, 2})), {}},
        {"literal pairs cut short by the end of the data end the chunk", 7, 5,
         word_delta(2, packet_count(1) + literal_pairs(0, {1, 2}) + packet_count(2) + literal_pairs(0, {3, 4}) + Bytes{0, 2, 5}),
         {{0, 0, {1, 2}}, {0, 1, {3, 4}}}},
        {"a repeated pair without its second byte ends the chunk", 7, 5,
         word_delta(1, packet_count(2) + literal_pairs(0, {1, 2}) + Bytes{0, 0xFF, 7}), {{0, 0, {1, 2}}}},
        {"a word cut short ends the chunk", 7, 5, word_delta(2, packet_count(1) + literal_pairs(0, {1, 2}) + Bytes{1}),
         {{0, 0, {1, 2}}}},
        {"data too short for the count of lines changes nothing", 7, 5, Bytes{1}, {}},
    };
    for (const PixelCase& c : cases) expect_decodes(decode_word_delta, c);
}

// In a byte run a positive count repeats one value and a negative one copies literals; 0xF9 is -7.
// The width alone ends a row, so the leading bytes 0 and 255 in the first case make no difference.
TEST_F(DecodeFlcTest, ByteRunsFillEachRowToItsWidth) {
    // A packet that crosses the row's end is cut but used up: a run of 10 in a row 7 wide draws 7
    // pixels, and the byte after its value is the next row's count byte.
    const PixelCase cases[] = {
        {"whatever the row's packet count says", 7, 3,
         Bytes{0, 7, 1} + Bytes{255, 0xF9} + counting(7) + Bytes{1, 3, 2, 0xFC, 5, 6, 7, 8},
         {{0, 0, Bytes(7, 1)}, {0, 1, counting(7)}, {0, 2, {2, 2, 2, 5, 6, 7, 8}}}},
        {"a run past the row's end is cut, and the next row starts with its own count byte", 7, 3,
         Bytes{1, 10, 5} + Bytes{1, 7, 6}, {{0, 0, Bytes(7, 5)}, {0, 1, Bytes(7, 6)}}},
        {"a literal past the row's end is cut", 7, 3, Bytes{1, 0xF7} + counting(9) + Bytes{1, 7, 6},
         {{0, 0, counting(7)}, {0, 1, Bytes(7, 6)}}},
        {"a run of count 0 consumes its value and writes nothing", 7, 3, Bytes{2, 0, 9, 7, 4}, {{0, 0, Bytes(7, 4)}}},
        {"count -128 copies 128 literal bytes", 300, 1, Bytes{1, 0x80} + counting(128), {{0, 0, counting(128)}}},
        {"rows below the picture are not read", 7, 1, Bytes{1, 7, 1} + Bytes{1, 7, 2}, {{0, 0, Bytes(7, 1)}}},
        {"a literal cut short ends the chunk", 7, 3, Bytes{1, 7, 1} + Bytes{1, 0xFD, 1}, {{0, 0, Bytes(7, 1)}}},
        {"a run without its value ends the chunk", 7, 3, Bytes{1, 3, 2, 4}, {{0, 0, {2, 2, 2}}}},
        {"empty data changes nothing", 7, 3, Bytes{}, {}},
    };
    for (const PixelCase& c : cases) expect_decodes(decode_flc_byte_run, c);
}

TEST_F(DecodeFlcTest, LineDeltasGoByThePicturesWidth) {
    // The chunk opens with two words, the first row to change and the number of rows.
    auto lines = [](uint16_t first, uint16_t count) { return le16(first) + le16(count); };
    // Signs work the other way round from byte runs: a positive count copies literals and a
    // negative one repeats. In the first case, row 1 skips 2 and takes 8, 9, while row 2 repeats 4
    // three times for 0xFD, which is -3. In the second, five pixels from column 5 are cut to two.
    const PixelCase cases[] = {
        {"rows one picture's width apart", 7, 3, lines(1, 2) + Bytes{1, 2, 2, 8, 9} + Bytes{1, 0, 0xFD, 4},
         {{2, 1, {8, 9}}, {0, 2, {4, 4, 4}}}},
        {"a packet past the row's end is cut, the next row starting at its first pixel", 7, 3,
         lines(0, 2) + Bytes{1, 5, 0xFB, 3} + Bytes{1, 0, 1, 4}, {{5, 0, {3, 3}}, {0, 1, {4}}}},
        {"rows below the picture are not written", 7, 3,
         lines(2, 3) + Bytes{1, 0, 0xFF, 1} + Bytes{1, 0, 0xFF, 2} + Bytes{1, 0, 0xFF, 3}, {{0, 2, {1}}}},
        {"a first line past the picture writes nothing", 7, 3, lines(3, 1) + Bytes{1, 0, 0xFF, 1}, {}},
        {"a literal cut short ends the chunk", 7, 3, lines(0, 2) + Bytes{1, 0, 0xFF, 1} + Bytes{1, 0, 3, 1, 2}, {{0, 0, {1}}}},
        {"a header cut short changes nothing", 7, 3, Bytes{0, 0, 1}, {}},
    };
    for (const PixelCase& c : cases) expect_decodes(decode_flc_line_delta, c);
}

TEST_F(DecodeFlcTest, RawCopiesFillThePictureRowByRow) {
    // The data has no header of its own. Ten bytes on a picture 7 wide fill row 0 and three pixels
    // of row 1, and the rest stays background.
    const PixelCase cases[] = {
        {"the whole picture", 7, 3, counting(21), {{0, 0, counting(7)}, {0, 1, counting(7, 8)}, {0, 2, counting(7, 15)}}},
        {"a short picture gives the pixels it has", 7, 3, counting(10), {{0, 0, counting(7)}, {0, 1, counting(3, 8)}}},
        {"bytes past the picture are not read", 7, 3, counting(30),
         {{0, 0, counting(7)}, {0, 1, counting(7, 8)}, {0, 2, counting(7, 15)}}},
    };
    for (const PixelCase& c : cases) expect_decodes(decode_flc_raw_copy, c);
}

// Builds a single packet. levels must hold three bytes for each entry, and a count of 0 stands for
// 256 entries, so it goes with 768 bytes.
Bytes colour_data(uint8_t skip, uint8_t count, const Bytes& levels) { return le16(1) + Bytes{skip, count} + levels; }

TEST_F(DecodeFlcTest, ColourChunksGiveTheColourMapEightBitLevels) {
    Bytes all(FLI_COLOUR_MAP_BYTES);
    // The levels run down from 255 and so go above 63, where a loader that took them for 6-bit
    // levels would change them.
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(255 - i % 256);
    struct Case {
        const char* name;
        bool six_bit;
        Bytes data;
        uint32_t first;  // entry
        Bytes levels;    // as the colour map then holds them
    };
    // Widening copies the top bits into the low ones, so that the full level stays full: 16
    // becomes 64 | 1 = 65 and 63 becomes 252 | 3 = 255. In the case of entry 255, the second
    // entry's levels would land in the guard behind the map.
    const Case cases[] = {
        {"8-bit levels are taken as they are", false, colour_data(3, 2, {0, 128, 255, 1, 2, 3}), 3, {0, 128, 255, 1, 2, 3}},
        {"count 0 sets all 256 entries", false, colour_data(0, 0, all), 0, all},
        {"entries past 255 are dropped", false, colour_data(255, 2, {1, 2, 3, 4, 5, 6}), 255, {1, 2, 3}},
        {"6-bit levels v become (v << 2) | (v >> 4)", true, colour_data(1, 2, {0, 1, 16, 32, 62, 63}), 1,
         {0, 4, 65, 130, 251, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target target(1, 1);
        Bytes expected = target.colours();
        std::copy(c.levels.begin(), c.levels.end(), expected.begin() + 3 * c.first);
        auto block = exact_block(c.data);
        (c.six_bit ? apply_colours_64_as_256 : apply_colours)(block.get(), static_cast<uint32_t>(c.data.size()), target.map());
        EXPECT_EQ(target.colours(), expected);
        EXPECT_TRUE(target.outside_intact());
    }
}

void decode(Screen* screen, const Bytes& data, int16_t chunk_count, uint16_t show = 0) {
    FliFrameHeader header{};
    // The size in the header counts the frame header as well as the data; the decoder also gets
    // the length of the data as an argument.
    header.size = static_cast<uint32_t>(FLI_FRAME_HEADER_BYTES + data.size());
    header.magic = FLI_FRAME_MAGIC;
    header.chunk_count = chunk_count;
    auto block = exact_block(data);
    decode_flc_frame(screen, &header, block.get(), static_cast<uint32_t>(data.size()), show);
}

TEST_F(DecodeFlcTest, ChunksOfAFrame) {
    // Skips row 0 and then two columns, so 7, 8 land at (2, 1).
    const Bytes delta = fli_chunk(FLC_CHUNK_WORD_DELTA, word_delta(1, skip_lines(1) + packet_count(1) + literal_pairs(2, {7, 8})));
    const std::vector<Write> delta_writes = {{2, 1, {7, 8}}};
    const Bytes colours = fli_chunk(FLC_CHUNK_COLOURS_256, colour_data(0, 1, {10, 20, 30}));
    Bytes cut_raw = fli_chunk(FLI_CHUNK_RAW_COPY, counting(35));
    // Header, 35 pixels and a pad byte make 42 bytes. Dropping 30 leaves 6 pixels behind a header
    // that still claims the full size.
    cut_raw.resize(cut_raw.size() - 30);

    struct Case {
        const char* name;
        Bytes data;
        int16_t chunk_count;
        bool cleared;  // the picture is all 0 before the writes
        std::vector<Write> writes;
        bool colours_set;  // entry 0 is (10, 20, 30)
    };
    // Chunks are found by adding up sizes, so passing over an unknown type and honouring the pad
    // byte both show in where the delta after them lands. A size of 5 is less than the 6-byte
    // chunk header, so nothing behind it can be located and the colours stay as they were.
    const Case cases[] = {
        {"a colour chunk after the pixel chunk still applies", delta + colours, 2, false, delta_writes, true},
        {"the thumbnail is passed over by its size", fli_chunk(FLC_CHUNK_STAMP, counting(40)) + delta, 2, false, delta_writes, false},
        {"a type without meaning is passed over by its size", fli_chunk(14, counting(7)) + delta, 2, false, delta_writes, false},
        {"the chunk after a pad byte starts where the size says",
         fli_chunk(FLI_CHUNK_BYTE_RUN, Bytes{1, 7, 3}) + delta, 2, false, {{0, 0, Bytes(7, 3)}, {2, 1, {7, 8}}}, false},
        {"a clear chunk and then a word delta give the delta on a cleared picture",
         fli_chunk(FLI_CHUNK_CLEAR, {}) + delta, 2, true, delta_writes, false},
        {"chunk count 0 changes nothing", delta, 0, false, {}, false},
        {"a negative chunk count changes nothing", delta, -1, false, {}, false},
        {"chunks beyond the chunk count are not decoded", delta + colours, 1, false, delta_writes, false},
        {"a chunk size below 6 ends the frame", delta + with_size(fli_chunk(FLI_CHUNK_CLEAR, {}), 5) + colours, 3, false,
         delta_writes, false},
        {"a last chunk cut short gives what it has", delta + cut_raw, 2, false, {{2, 1, {7, 8}}, {0, 0, counting(6)}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target target(7, 5, 9);
        Bytes colours_before = target.colours();
        decode(&target.screen, c.data, c.chunk_count);
        Bytes expected = background_with(7, 5, c.writes);
        if (c.cleared) {
            // The clear chunk zeroes the picture, so the expected writes go onto 0 and not onto
            // the background.
            expected = Bytes(35, 0);
            for (const Write& w : c.writes) std::copy(w.pixels.begin(), w.pixels.end(), expected.begin() + w.y * 7 + w.x);
        }
        EXPECT_EQ(first_difference(target.picture(), expected, 7), "none");
        // Entry 0 is the first three bytes of the map. When no colours are due, the map must equal
        // what it was before.
        if (c.colours_set) std::copy_n(Bytes{10, 20, 30}.begin(), 3, colours_before.begin());
        EXPECT_EQ(target.colours(), colours_before);
        EXPECT_TRUE(target.outside_intact());
    }
}

// What reached the ports, as (port, value) pairs.
std::vector<std::pair<uint16_t, uint16_t>> port_traffic() {
    std::vector<std::pair<uint16_t, uint16_t>> traffic;
    // Interrupts are left out; port reads and writes stay in the order they happened.
    for (const auto& e : pc_events())
        if (e.kind != PcEvent::INTERRUPT) traffic.push_back({e.number, e.value});
    return traffic;
}

TEST_F(DecodeFlcTest, ShownColoursReachTheDacInEightBitsAfterOneRetraceWait) {
    // Mode and DAC width are set before recording starts, so their own traffic stays out of the
    // comparison.
    set_video_mode(VIDEO_MODE_320X200X256);
    set_dac_width(8);
    Target target(7, 5);
    Bytes frame = fli_chunk(FLC_CHUNK_COLOURS_256, colour_data(4, 1, {200, 100, 50})) +
                  fli_chunk(FLI_CHUNK_COLOURS, colour_data(0, 1, {63, 16, 1}));
    // The first read of the status port 0x3DA gives 0 and the second gives 8, the retrace bit,
    // which ends the wait.
    pc_retrace_after(1);
    pc_record(true);
    decode(&target.screen, frame, 2, 1);
    // One wait serves both chunks. An entry goes out as an index to 0x3C8 and three levels to
    // 0x3C9: the 8-bit chunk is sent as it is, and the 6-bit levels 63, 16, 1 are sent widened to
    // 255, 65, 4.
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {0x3DA, 0}, {0x3DA, 8}, {0x3C8, 4}, {0x3C9, 200}, {0x3C9, 100}, {0x3C9, 50}, {0x3C8, 0}, {0x3C9, 255}, {0x3C9, 65}, {0x3C9, 4}};
    EXPECT_EQ(port_traffic(), expected);
    EXPECT_EQ(pc_dac_rgb(4), 0xC86432u);
    EXPECT_EQ(pc_dac_rgb(0), 0xFF4104u);
    EXPECT_EQ(Bytes(target.map(), target.map() + 3), (Bytes{255, 65, 4}));
}

// A screen whose record disagrees with itself, over memory of the size it claims: what the
// decoders would write shows in it, and nothing reaches the display.
TEST_F(DecodeFlcTest, AScreenThatDisagreesWithItselfIsLeftAlone) {
    struct Case {
        const char* name;
        uint16_t bytes_per_row;
        uint32_t pixel_count;
        bool memory_screen;
    };
    // The picture is 7 by 5, so a consistent record has at least 7 bytes to a row and a pixel
    // count of 35. The last case has both, but a screen with a pixel block must also have packed
    // rows.
    const Case cases[] = {
        {"rows nearer than the width", 6, 35, false},
        {"a pixel count unlike the sizes", 7, 36, false},
        {"a memory screen with rows apart from its width", 9, 35, true},
    };
    // Sets the whole colour map and clears the picture, so decoding even one of the two chunks
    // would show.
    const Bytes frame = fli_chunk(FLC_CHUNK_COLOURS_256, colour_data(0, 0, Bytes(768, 1))) + fli_chunk(FLI_CHUNK_CLEAR, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target target(7, 5, 9);
        Bytes picture = target.picture(), colours = target.colours();
        target.screen.bytes_per_row = c.bytes_per_row;
        target.screen.pixel_count = c.pixel_count;
        if (c.memory_screen) target.screen.pixel_block = target.pixel_store.data();
        pc_record(true);
        decode(&target.screen, frame, 2, 1);
        EXPECT_TRUE(pc_events().empty());
        target.screen.bytes_per_row = 9;
        EXPECT_EQ(target.picture(), picture);
        EXPECT_EQ(target.colours(), colours);
    }
    pc_record(true);
    // A null screen is passed over as well, before the retrace wait that show asks for.
    decode(nullptr, frame, 2, 1);
    EXPECT_TRUE(pc_events().empty());
}

// Random chunks of every kind onto pictures of random sizes, their rows further apart than
// their width: nothing outside the picture changes, and nothing outside the frame's block is
// read (the sanitizer build sees that).
TEST_F(DecodeFlcTest, RandomBytesDecodeSafely) {
    // The fixed seed gives the same trials in each run, so a trial number in a failure message
    // leads back to the same data.
    std::mt19937 random(20240602);
    const uint16_t types[] = {FLC_CHUNK_COLOURS_256, FLC_CHUNK_WORD_DELTA, FLI_CHUNK_COLOURS, FLI_CHUNK_LINE_DELTA,
                              FLI_CHUNK_CLEAR,       FLI_CHUNK_BYTE_RUN,   FLI_CHUNK_RAW_COPY, FLC_CHUNK_STAMP};
    for (int trial = 0; trial < 3000; ++trial) {
        Bytes data;
        for (int i = static_cast<int>(random() % 4); i > 0; --i) {
            // Bodies have up to 299 bytes, and up to 2999 in every tenth trial.
            Bytes body(random() % (trial % 10 == 0 ? 3000 : 300));
            // Few distinct values make counts and line skips small enough to land in the picture.
            for (auto& b : body) b = static_cast<uint8_t>(trial % 3 == 0 ? 0xFC + random() % 4 : random());
            Bytes c = fli_chunk(types[random() % std::size(types)], body);
            // About one chunk in eight gets a random byte in its size field, so sizes also
            // disagree with the data that follows.
            if (random() % 8 == 0) c[random() % 4] = static_cast<uint8_t>(random());
            data = data + c;
        }
        Target target(static_cast<uint16_t>(1 + random() % 40), static_cast<uint16_t>(1 + random() % 20),
                      static_cast<uint16_t>(0));
        Target wide(target.width, target.height, static_cast<uint16_t>(target.width + random() % 5));
        // The chunk count runs from -1 to 4 while at most three chunks are present, so it can be
        // negative, zero or too high.
        decode(&target.screen, data, static_cast<int16_t>(random() % 6) - 1);
        decode(&wide.screen, data, static_cast<int16_t>(random() % 6) - 1);
        ASSERT_TRUE(target.outside_intact() && wide.outside_intact()) << "trial " << trial;
    }
}

}  // namespace
