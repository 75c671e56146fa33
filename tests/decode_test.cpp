/*
 * Exercises the FLI chunk decoders, the colour map and DAC loaders, the retrace wait and the frame
 * decoder on pictures of 320 by 200. Input is built byte by byte, copied into a block of its exact
 * size in most tests, and decoded onto a Target between guard bytes; the expected result is a
 * fresh Target's content with a list of writes laid over it. The display side is checked through
 * recorded port events and the DAC state of the simulated PC. Truncated and random frames check
 * that nothing around the picture and map is changed.
 */
#include "fli/decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pc/segments.h"
#include "pc/testing.h"
#include "fli_build.h"

namespace {

constexpr uint8_t BACKGROUND = 0xEE;
constexpr uint8_t GUARD_VALUE = 0xA5;
// An overrun of up to 64 bytes past either end stays in memory the Target owns, where
// guards_intact finds it.
constexpr size_t GUARD = 64;

Bytes repeat(size_t n, uint8_t value) {
    return Bytes(n, value);
}

// Wraps after 255, so over rows of 320 pixels the pattern moves on by 64 from one row to the next,
// and a raw picture with displaced rows would show.
Bytes counting(size_t n, uint8_t first = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}

// Levels count 1, 2, 3, ... on through the packets and wrap from 63 to 0. levels_at repeats this
// count for the expected side, so the two must change together. A count of 0 brings 256 entries,
// so 768 levels follow it.
Bytes colour_data(std::initializer_list<std::pair<int, int>> packets) {
    Bytes b = le16(static_cast<uint16_t>(packets.size()));
    uint8_t level = 1;
    for (auto [skip, count] : packets) {
        b.push_back(static_cast<uint8_t>(skip));
        b.push_back(static_cast<uint8_t>(count));
        for (int i = 0; i < 3 * (count == 0 ? 256 : count); ++i) b.push_back(level++ & 63);
    }
    return b;
}

Bytes line_delta_header(uint16_t first_line, uint16_t line_count) { return le16(first_line) + le16(line_count); }

// The untrusted input lives in a block of exactly its own size, so that a read past it is
// a read outside the block.
std::unique_ptr<uint8_t[]> exact_block(const Bytes& bytes) {
    // Input may be empty: new with a size of 0 gives a valid pointer that must not be read
    // through.
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), block.get());
    return block;
}

// A memory screen whose picture and colour map are fenced by guard bytes, so that a write
// outside them shows even without a sanitizer.
struct Target {
    std::vector<uint8_t> pixel_store = Bytes(FLI_PICTURE_BYTES + 2 * GUARD, GUARD_VALUE);
    std::vector<uint8_t> map_store = Bytes(FLI_COLOUR_MAP_BYTES + 2 * GUARD, GUARD_VALUE);
    Screen screen{};

    Target() {
        std::fill_n(pixels(), FLI_PICTURE_BYTES, BACKGROUND);
        // The map starts at values from 0x40 to 0x7F, above the 6-bit levels that the colour tests
        // load, so a loaded level cannot pass for an untouched one.
        for (int i = 0; i < FLI_COLOUR_MAP_BYTES; ++i) map()[i] = static_cast<uint8_t>(0x40 + i % 64);
        // Rows are packed, 320 bytes each. The pointers lead into this object's own vectors, so a
        // copy of a Target would still decode onto the first.
        screen = {FLI_WIDTH, FLI_HEIGHT, FLI_WIDTH, pixels(), map(), FLI_PICTURE_BYTES, nullptr};
    }
    uint8_t* pixels() { return pixel_store.data() + GUARD; }
    uint8_t* map() { return map_store.data() + GUARD; }
    Bytes picture() { return Bytes(pixels(), pixels() + FLI_PICTURE_BYTES); }
    Bytes colours() { return Bytes(map(), map() + FLI_COLOUR_MAP_BYTES); }
    bool guards_intact() const {
        auto intact = [](const Bytes& store) {
            return std::all_of(store.begin(), store.begin() + GUARD, [](uint8_t v) { return v == GUARD_VALUE; }) &&
                   std::all_of(store.end() - GUARD, store.end(), [](uint8_t v) { return v == GUARD_VALUE; });
        };
        return intact(pixel_store) && intact(map_store);
    }
};

void decode(Screen* screen, const Bytes& data, int16_t chunk_count, uint16_t show = 0) {
    FliFrameHeader header{};
    // decode_frame is given no length, so the header's size is its only measure of the block: the
    // 16 bytes of the frame header plus the data. A larger size here would let the decoder read
    // past the block.
    header.size = static_cast<uint32_t>(16 + data.size());
    header.magic = FLI_FRAME_MAGIC;
    header.chunk_count = chunk_count;
    auto block = exact_block(data);
    decode_frame(screen, &header, block.get(), show);
}

// Writes at offsets into a picture or colour map, over what was there.
using Writes = std::vector<std::pair<uint32_t, Bytes>>;

// Offsets are in bytes: pixel (x, y) is y * 320 + x and colour entry n is 3 * n. Writes are laid
// down in order, so a later one wins where two overlap. They must fit in base, as nothing checks.
Bytes with(Bytes base, const Writes& writes) {
    for (const auto& [at, bytes] : writes) std::copy(bytes.begin(), bytes.end(), base.begin() + at);
    return base;
}

// The first differing offset, for a readable failure over 64000 bytes.
std::string first_difference(const Bytes& actual, const Bytes& expected) {
    // The two must have the same length: mismatch goes by the end of actual and reads expected
    // alongside.
    auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin());
    if (a == actual.end()) return "none";
    return "offset " + std::to_string(a - actual.begin()) + ": " + std::to_string(*a) + " instead of " +
           std::to_string(*e);
}

class DecodeTest : public ::testing::Test {
protected:
    void SetUp() override { pc_reset(); }
};

// data is a chunk's body without its header, and writes is what it must change on a fresh Target.
struct PixelCase {
    const char* name;
    Bytes data;
    Writes writes;
};

TEST_F(DecodeTest, ByteRunPackets) {
    // A packet count of 0 leaves its row alone, so 199 of them lead to the bottom row at 199 * 320
    // = 63680.
    const uint16_t empty_rows = 199;
    // Here a row goes by its packet count and not by the width. Runs of 127, 127 and 100 draw 354
    // pixels, 34 of them in row 1; row 1 then starts at offset 320 and puts its own 10 over them.
    // Only the picture's end cuts: on the bottom row, 381 pixels become 320.
    const PixelCase cases[] = {
        {"count 0 consumes its value byte and writes nothing",
         Bytes{2, 0, 0x55, 3, 0x11}, {{0, repeat(3, 0x11)}}},
        {"count -128 copies 128 literal bytes",
         Bytes{1, 0x80} + counting(128), {{0, counting(128)}}},
        {"a row without packets stays, and the next row starts 320 bytes on",
         Bytes{0, 1, 2, 0x22}, {{320, repeat(2, 0x22)}}},
        {"a row running past its end spills into the next, whose own packets start at its first pixel",
         Bytes{3, 127, 0xA1, 127, 0xA1, 100, 0xA1, 1, 10, 0xB2},
         {{0, repeat(354, 0xA1)}, {320, repeat(10, 0xB2)}}},
        {"the bottom row is cut off at the picture's end",
         repeat(empty_rows, 0) + Bytes{3, 127, 0xC3, 127, 0xC3, 127, 0xC3}, {{63680, repeat(320, 0xC3)}}},
        {"a literal cut short by the end of the data ends decoding",
         Bytes{2, 2, 0xE4, 0xFB, 1, 2}, {{0, repeat(2, 0xE4)}}},
        {"a run without its value byte ends decoding", Bytes{2, 2, 0xE4, 5}, {{0, repeat(2, 0xE4)}}},
        {"empty data changes nothing", Bytes{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Target target;
        auto block = exact_block(c.data);
        decode_byte_run(block.get(), static_cast<uint16_t>(c.data.size()), target.pixels(), FLI_HEIGHT);
        Bytes expected = with(Target().picture(), c.writes);
        EXPECT_EQ(first_difference(target.picture(), expected), "none");
        EXPECT_TRUE(target.guards_intact());
    }
}

TEST_F(DecodeTest, ByteRunStopsAtThePicturesEndWhateverTheRowCount) {
    Bytes data;
    // All 300 rows have data, three bytes each, so neither the input nor the row count stops the
    // decoder after row 199; the end of the picture has to.
    for (int row = 0; row < 300; ++row) data = data + Bytes{1, 1, 0x77};
    Target target;
    auto block = exact_block(data);
    decode_byte_run(block.get(), static_cast<uint16_t>(data.size()), target.pixels(), 300);
    Writes writes;
    for (uint32_t row = 0; row < FLI_HEIGHT; ++row) writes.push_back({row * 320, {0x77}});
    EXPECT_EQ(first_difference(target.picture(), with(Target().picture(), writes)), "none");
    EXPECT_TRUE(target.guards_intact());
}

// A literal or a repeat that the data cannot complete writes nothing at all, while the packets
// before it keep their effect.
TEST_F(DecodeTest, LineDeltaPackets) {
    // A positive count copies literals and a negative one repeats a byte, the reverse of byte
    // runs. Skips add up from the end of the packet before: 10, two literals and a skip of 5 lead
    // to 17. On row 199 a skip of 250 starts at 63930, which leaves room for 70 of the 128
    // repeats, and a skip of 255 leaves room for 65 of the 127 literals.
    const PixelCase cases[] = {
        {"skips count from the end of the packet before",
         line_delta_header(0, 1) + Bytes{2, 10, 2, 0x61, 0x62, 5, 0xFD, 0x63},
         {{10, {0x61, 0x62}}, {17, repeat(3, 0x63)}}},
        {"count 0 has no bytes after it and writes nothing",
         line_delta_header(0, 1) + Bytes{2, 5, 0, 3, 0xFE, 0x64}, {{8, repeat(2, 0x64)}}},
        {"count -128 writes its byte to 128 pixels",
         line_delta_header(3, 1) + Bytes{1, 0, 0x80, 0x65}, {{960, repeat(128, 0x65)}}},
        {"first_line 199 changes only the bottom row",
         line_delta_header(199, 1) + Bytes{1, 0, 0xFF, 0x66}, {{63680, {0x66}}}},
        {"a row running past its end goes on into the next, whose own packets start at its first pixel",
         line_delta_header(0, 2) + Bytes{1, 255, 100} + counting(100) + Bytes{1, 0, 2, 0x67, 0x68},
         {{255, counting(100)}, {320, {0x67, 0x68}}}},
        {"rows without packets stay as they are",
         line_delta_header(5, 3) + Bytes{0, 0, 1, 0, 0xFF, 0x69}, {{7 * 320, {0x69}}}},
        {"rows below the picture are not written",
         line_delta_header(198, 5) + Bytes{1, 0, 0xFF, 0x6A, 1, 0, 0xFF, 0x6A, 1, 0, 0xFF, 0x6A, 1, 0, 0xFF, 0x6A},
         {{198 * 320, {0x6A}}, {199 * 320, {0x6A}}}},
        {"a first_line past the picture writes nothing", line_delta_header(250, 1) + Bytes{1, 0, 0xFF, 0x6B}, {}},
        {"a run past the picture's last pixel is cut off",
         line_delta_header(199, 1) + Bytes{2, 250, 0x80, 0x6C, 0, 0x80, 0x6C}, {{63930, repeat(70, 0x6C)}}},
        {"a literal past the picture's last pixel is cut off",
         line_delta_header(199, 1) + Bytes{1, 255, 127} + counting(127), {{63935, counting(65)}}},
        {"a literal cut short by the end of the data ends decoding",
         line_delta_header(0, 1) + Bytes{2, 0, 0xFF, 0x6D, 0, 4, 1, 2}, {{0, {0x6D}}}},
        {"a run without its value byte ends decoding", line_delta_header(0, 2) + Bytes{1, 0, 0xFF, 0x6E, 1, 0, 0xFE},
         {{0, {0x6E}}}},
        {"a header cut short changes nothing", Bytes{0, 0, 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Target target;
        auto block = exact_block(c.data);
        decode_line_delta(block.get(), static_cast<uint16_t>(c.data.size()), target.pixels());
        Bytes expected = with(Target().picture(), c.writes);
        EXPECT_EQ(first_difference(target.picture(), expected), "none");
        EXPECT_TRUE(target.guards_intact());
    }
}

// entries is read through levels_at, so it suits data from colour_data. ColourPackets gives its
// other data separate writes and leaves entries empty.
struct ColourCase {
    const char* name;
    Bytes data;
    std::vector<std::pair<uint32_t, uint32_t>> entries;  // (first entry, count) set from the data in order
};

// The data of colour_data carries levels 1, 2, 3, ... in its packets in order.
Writes levels_at(const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    // Levels are taken from the start, as colour_data hands them out, so entries that the loader
    // drops must come last in the data. Of the packet {250, 10}, the first 6 entries carry levels
    // 1 to 18 and the other 4 are simply not listed.
    Writes writes;
    uint8_t level = 1;
    for (auto [first, count] : entries) {
        Bytes rgb;
        for (uint32_t i = 0; i < 3 * count; ++i) rgb.push_back(level++ & 63);
        writes.push_back({3 * first, rgb});
    }
    return writes;
}

// The colour map test and the DAC test share these cases, so both loaders must take the same
// entries. A skip of 2 sets entry 2, and a skip of 3 from entry 3 then leads to 6 and 7. After
// entry 200, a count of 255 has room for 55 entries, 201 to 255.
const ColourCase COLOUR_CASES[] = {
    {"skip counts from the entry after the last one stored", colour_data({{2, 1}, {3, 2}}), {{2, 1}, {6, 2}}},
    {"count 0 stands for 256 entries", colour_data({{0, 0}}), {{0, 256}}},
    {"packet count 0 changes nothing", colour_data({}), {}},
    {"skip and count are unsigned bytes", colour_data({{200, 1}, {0, 255}}), {{200, 1}, {201, 55}}},
    {"entries past 255 are dropped", colour_data({{250, 10}, {3, 1}}), {{250, 6}}},
};

TEST_F(DecodeTest, ColourPackets) {
    // A packet count of 256 has a low byte of 0, so a loader that read only that byte would set
    // nothing.
    Bytes one_by_one = le16(256);
    // Red repeats after 64 entries but green changes after four, so no two entries share a colour
    // and a wrong order shows.
    for (int i = 0; i < 256; ++i) one_by_one = one_by_one + Bytes{0, 1, uint8_t(i % 64), uint8_t(i / 4), 7};
    Writes in_order;
    for (uint32_t i = 0; i < 256; ++i) in_order.push_back({3 * i, {uint8_t(i % 64), uint8_t(i / 4), 7}});

    // The second packet needs six levels and is left with five. Its first entry would be complete,
    // yet the expected writes hold entry 0 alone: a packet cut short sets none of its entries.
    Bytes cut_short = colour_data({{0, 1}, {0, 2}});
    cut_short.pop_back();

    std::vector<std::pair<ColourCase, Writes>> cases;
    for (const auto& c : COLOUR_CASES) cases.push_back({c, levels_at(c.entries)});
    cases.push_back({{"256 packets of one entry set entries 0 to 255 in order", one_by_one, {}}, in_order});
    cases.push_back({{"a packet cut short by the end of the data ends the chunk", cut_short, {}}, levels_at({{0, 1}})});

    for (const auto& [c, writes] : cases) {
        SCOPED_TRACE(c.name);
        Target target;
        auto block = exact_block(c.data);
        apply_colours(block.get(), static_cast<uint16_t>(c.data.size()), target.map());
        EXPECT_EQ(first_difference(target.colours(), with(Target().colours(), writes)), "none");
        EXPECT_TRUE(target.guards_intact());
    }
}

// The pixel writes go over the background or, with cleared set, over a picture of 0; the colour
// writes go over a fresh Target's map.
struct FrameCase {
    const char* name;
    Bytes data;
    int16_t chunk_count;
    bool cleared;  // the picture is all 0 before the writes
    Writes pixel_writes;
    Writes colour_writes;
};

TEST_F(DecodeTest, ChunksOfAFrame) {
    // One pixel of 0x31 in row 1 after a skip of 4, at offset 320 + 4 = 324. Placed behind another
    // chunk, it shows whether the decoder found where the next chunk starts.
    const Bytes delta = fli_chunk(FLI_CHUNK_LINE_DELTA, line_delta_header(1, 1) + Bytes{1, 4, 0xFF, 0x31});
    const Writes delta_writes = {{324, {0x31}}};
    const Bytes odd_byte_run = fli_chunk(FLI_CHUNK_BYTE_RUN, Bytes{1, 2, 0x32});  // 3 bytes and a pad
    Bytes raw_picture = counting(FLI_PICTURE_BYTES, 9);
    Bytes first_colours = colour_data({{0, 2}});
    Bytes second_colours = colour_data({{1, 2}});
    // Steps over the packet count word and the packet's skip and count bytes, then makes the
    // levels 50. The first chunk sets entries 0 and 1 and the second 1 and 2, so entry 1 shows
    // which came last.
    std::fill(second_colours.begin() + 4, second_colours.end(), 50);
    Bytes bad_size = with_size(fli_chunk(FLI_CHUNK_CLEAR, {}), 5);
    // Claims 8 bytes with only its 6 header bytes there, so as the last chunk it runs past the
    // frame.
    Bytes long_clear = with_size(fli_chunk(FLI_CHUNK_CLEAR, {}), 8);
    // Five of the six header bytes remain, too few for a size and a type.
    Bytes cut_clear = fli_chunk(FLI_CHUNK_CLEAR, {});
    cut_clear.pop_back();

    // Types 4 and 7 are decoded in FLC frames but not here, so they are stepped over by size like
    // 14 and 0x1234. A broken chunk stands after the delta, whose pixel has to remain: what was
    // decoded before the break stays.
    const FrameCase cases[] = {
        {"chunk count 0 changes nothing", delta, 0, false, {}, {}},
        {"a negative chunk count changes nothing", delta, -1, false, {}, {}},
        {"type 14 is passed over by its size", fli_chunk(14, counting(40)) + delta, 2, false, delta_writes, {}},
        {"a type without meaning is passed over by its size", fli_chunk(0x1234, counting(7)) + delta, 2, false,
         delta_writes, {}},
        {"type 4, of 8-bit colours elsewhere, is passed over", fli_chunk(4, colour_data({{0, 0}})) + delta, 2, false,
         delta_writes, {}},
        {"type 7, a word delta elsewhere, is passed over", fli_chunk(7, le16(1) + le16(1) + Bytes{0, 0xFF, 1, 2}) + delta, 2,
         false, delta_writes, {}},
        {"the chunk after a pad byte starts where the size says", odd_byte_run + delta, 2, false,
         {{0, {0x32, 0x32}}, {324, {0x31}}}, {}},
        {"a clear chunk and then a delta give the delta on a cleared picture", fli_chunk(FLI_CHUNK_CLEAR, {}) + delta, 2,
         true, delta_writes, {}},
        {"a raw-copy chunk gives the whole picture", fli_chunk(FLI_CHUNK_RAW_COPY, raw_picture), 1, false,
         {{0, raw_picture}}, {}},
        {"of two colour chunks the second wins where they overlap",
         fli_chunk(FLI_CHUNK_COLOURS, first_colours) + fli_chunk(FLI_CHUNK_COLOURS, second_colours), 2, false, {},
         {{0, {1, 2, 3, 50, 50, 50, 50, 50, 50}}}},
        {"chunks beyond the chunk count are not decoded", delta + fli_chunk(FLI_CHUNK_CLEAR, {}), 1, false,
         delta_writes, {}},
        {"a chunk count beyond the data ends with the data", delta, 5, false, delta_writes, {}},
        {"a chunk size below 6 ends the frame", delta + bad_size + fli_chunk(FLI_CHUNK_CLEAR, {}), 3, false,
         delta_writes, {}},
        {"a chunk running past the frame's data is not decoded",
         delta + long_clear, 2, false, delta_writes, {}},
        {"a chunk header cut short ends the frame", delta + cut_clear, 2, false, delta_writes, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Target target;
        decode(&target.screen, c.data, c.chunk_count);
        Bytes base = c.cleared ? Bytes(FLI_PICTURE_BYTES, 0) : Target().picture();
        EXPECT_EQ(first_difference(target.picture(), with(base, c.pixel_writes)), "none");
        EXPECT_EQ(first_difference(target.colours(), with(Target().colours(), c.colour_writes)), "none");
        EXPECT_TRUE(target.guards_intact());
    }
}

// 65542 is 65536 + 6, so its low 16 bits read as the size of an empty chunk. The full size runs
// past the data, and the good clear chunk behind it must not be reached either.
TEST_F(DecodeTest, ChunkSizesStepOverSixteenBitsWithoutWrapping) {
    // A size whose low 16 bits look small must not pass for a small chunk.
    Bytes huge = with_size(fli_chunk(FLI_CHUNK_CLEAR, {}), 65542);
    Target target;
    decode(&target.screen, huge + fli_chunk(FLI_CHUNK_CLEAR, {}), 2);
    EXPECT_EQ(first_difference(target.picture(), Target().picture()), "none");
}

// A frame with every kind of chunk, cut at every length and with the chunk count set to
// cover chunks that are not there: nothing outside the picture or colour map changes, and
// nothing outside the frame's block is read (the sanitizer build sees that).
TEST_F(DecodeTest, EveryTruncationOfAFrameDecodesSafely) {
    Bytes rows;
    // A literal of 127 and runs of 127 and 66 fill the 320 pixels of a row, in 133 bytes with the
    // count byte.
    for (int row = 0; row < 200; ++row) rows = rows + Bytes{3, 0x81} + counting(127) + Bytes{127, 1, 66, 2};
    // The byte run is cut to 7001 bytes, which ends inside the literal of row 52, as 52 * 133 =
    // 6916. The line delta starts at row 190 and claims 20 rows, ten more than the picture has
    // left.
    const Bytes frame = fli_chunk(FLI_CHUNK_COLOURS, colour_data({{0, 0}, {10, 3}})) + fli_chunk(FLI_CHUNK_CLEAR, {}) +
                        fli_chunk(FLI_CHUNK_BYTE_RUN, Bytes(rows.begin(), rows.begin() + 7001)) +
                        fli_chunk(FLI_CHUNK_LINE_DELTA, line_delta_header(190, 20) + repeat(40, 0x83)) +
                        fli_chunk(FLI_CHUNK_RAW_COPY, counting(FLI_PICTURE_BYTES)) + fli_chunk(14, counting(11));
    // Lengths up to 8000 are tried one by one, which takes in the headers of the first five
    // chunks. Steps of 997 then sample the long stretch of raw pixels.
    for (size_t length = 0; length <= frame.size(); length += (length < 8000 ? 1 : 997)) {
        Target target;
        decode(&target.screen, Bytes(frame.begin(), frame.begin() + length), 9);
        ASSERT_TRUE(target.guards_intact()) << "cut at " << length;
    }
}

TEST_F(DecodeTest, RandomBytesDecodeSafely) {
    std::mt19937 random(20240601);
    const uint16_t types[] = {FLI_CHUNK_COLOURS, FLI_CHUNK_LINE_DELTA, FLI_CHUNK_CLEAR, FLI_CHUNK_BYTE_RUN,
                              FLI_CHUNK_RAW_COPY, 14};
    for (int trial = 0; trial < 3000; ++trial) {
        Bytes data;
        int chunks = static_cast<int>(random() % 4);
        for (int i = 0; i < chunks; ++i) {
            Bytes body(random() % (trial % 10 == 0 ? 66000 : 700));
            // In every third trial the bytes are 0 to 3, which makes counts and skips small; the
            // other trials use the full range.
            for (auto& b : body) b = static_cast<uint8_t>(random() % (trial % 3 == 0 ? 4 : 256));
            Bytes c = fli_chunk(types[random() % 6], body);
            // About one chunk in eight gets a random byte in its size, so it may end early or
            // claim more than follows.
            if (random() % 8 == 0) c[static_cast<size_t>(random() % 4)] = static_cast<uint8_t>(random());
            data = data + c;
        }
        if (data.size() > UINT16_MAX) data.resize(UINT16_MAX);
        Target target;
        target.screen.height = static_cast<uint16_t>(random() % 400);
        decode(&target.screen, data, static_cast<int16_t>(random() % 6) - 1);
        ASSERT_TRUE(target.guards_intact()) << "trial " << trial;
    }
}

// What reached the ports, as (port, value) pairs.
std::vector<std::pair<uint16_t, uint16_t>> port_traffic() {
    std::vector<std::pair<uint16_t, uint16_t>> traffic;
    for (const auto& e : pc_events()) {
        // Reads and writes both count as traffic here, so polls of the retrace status appear
        // beside the DAC writes.
        if (e.kind != PcEvent::INTERRUPT) traffic.push_back({e.number, e.value});
    }
    return traffic;
}

// Builds the traffic expected for single entries, the index and then the three levels. A DAC moves
// on to the next index by itself after three levels, but the loader is held to sending the index
// each time.
std::vector<std::pair<uint16_t, uint16_t>> dac_writes(const std::vector<std::pair<uint32_t, Bytes>>& entries) {
    std::vector<std::pair<uint16_t, uint16_t>> traffic;
    for (const auto& [index, rgb] : entries) {
        traffic.push_back({0x3C8, index});
        for (uint8_t level : rgb) traffic.push_back({0x3C9, level});
    }
    return traffic;
}

TEST_F(DecodeTest, LoadDacColoursWritesTheIndexBeforeEveryEntry) {
    // Sets entries 10 and 11; the skip of 5 then counts from 12 and leads to entry 17. The levels
    // are 1 to 9 in order.
    Bytes data = colour_data({{10, 2}, {5, 1}});
    pc_record(true);
    load_dac_colours(data.data(), static_cast<uint16_t>(data.size()));
    EXPECT_EQ(port_traffic(), dac_writes({{10, {1, 2, 3}}, {11, {4, 5, 6}}, {17, {7, 8, 9}}}));
    EXPECT_EQ(pc_dac(17).red, 7);
    EXPECT_EQ(pc_dac(17).blue, 9);
}

TEST_F(DecodeTest, LoadDacColoursSendsTheEntriesTheColourMapTakes) {
    for (const auto& c : COLOUR_CASES) {
        SCOPED_TRACE(c.name);
        // The comparison needs a record that starts empty for each case, or the traffic of the
        // case before would count too.
        pc_record(true);
        load_dac_colours(c.data.data(), static_cast<uint16_t>(c.data.size()));
        std::vector<std::pair<uint32_t, Bytes>> expected;
        for (const auto& [at, rgb] : levels_at(c.entries)) {
            for (size_t i = 0; i < rgb.size(); i += 3) {
                // Breaks a run of entries into single ones: offset 18 with six levels becomes
                // entries 6 and 7.
                expected.push_back({at / 3 + static_cast<uint32_t>(i / 3), Bytes(rgb.begin() + long(i), rgb.begin() + long(i) + 3)});
            }
        }
        EXPECT_EQ(port_traffic(), dac_writes(expected));
    }
}

TEST_F(DecodeTest, RetraceWaitPollsUntilTheRetraceBitIsSet) {
    // With n reads before the bit is set, the wait has to poll n + 1 times and then stop: once
    // when the retrace is already on, six times for 5.
    for (uint32_t reads_before : {0u, 1u, 5u}) {
        SCOPED_TRACE(reads_before);
        pc_retrace_after(reads_before);
        pc_record(true);
        wait_vertical_retrace();
        auto traffic = port_traffic();
        ASSERT_EQ(traffic.size(), reads_before + 1);
        for (size_t i = 0; i < traffic.size(); ++i) {
            EXPECT_EQ(traffic[i].first, 0x3DA);
            EXPECT_EQ((traffic[i].second & 0x08) != 0, i == reads_before);
        }
    }
}

TEST_F(DecodeTest, ShowWaitsOnceForTheRetraceEvenForAnEmptyFrame) {
    Target target;
    // Two reads without the retrace bit and one with it make the three expected, and nothing else
    // may reach a port.
    pc_retrace_after(2);
    pc_record(true);
    decode(&target.screen, {}, 0, 1);
    ASSERT_EQ(port_traffic().size(), 3u);
    for (const auto& [port, value] : port_traffic()) EXPECT_EQ(port, 0x3DA);
    EXPECT_NE(port_traffic().back().second & 0x08, 0);
}

TEST_F(DecodeTest, ShowSendsColourChunksToTheDacAfterTheRetraceWait) {
    Target target;
    Bytes frame = fli_chunk(FLI_CHUNK_COLOURS, colour_data({{0, 0}})) + fli_chunk(FLI_CHUNK_CLEAR, {});
    pc_record(true);
    decode(&target.screen, frame, 2, 1);
    auto traffic = port_traffic();
    // One status read, then four writes for each of the 256 entries, an index and three levels, so
    // entry i starts at position 1 + 4 * i.
    ASSERT_EQ(traffic.size(), 1 + 256 * 4u);
    EXPECT_EQ(traffic[0].first, 0x3DA);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(traffic[1 + 4 * i], std::make_pair(uint16_t{0x3C8}, uint16_t(i)));
        EXPECT_EQ(pc_dac(uint8_t(i)).red, target.map()[3 * i]);
        EXPECT_EQ(pc_dac(uint8_t(i)).green, target.map()[3 * i + 1]);
        EXPECT_EQ(pc_dac(uint8_t(i)).blue, target.map()[3 * i + 2]);
    }
}

TEST_F(DecodeTest, ShowLoadsTheDacBeforeTheColourMapChanges) {
    // Entry 0 of the colour map lies over the second packet's levels: had the map been
    // written first, the DAC would receive the first packet's levels for entry 1 as well.
    Bytes data = fli_chunk(FLI_CHUNK_COLOURS, colour_data({{0, 1}, {0, 1}}));
    // The zeros behind the data give the colour map room: it starts inside the input at offset 15
    // and needs 768 bytes.
    Bytes block = data + Bytes(FLI_COLOUR_MAP_BYTES, 0);
    // Chunk header 6, packet count 2, the first packet 5 and the second packet's skip and count 2
    // make 15, the offset of levels 4, 5, 6.
    const size_t second_levels = 6 + 2 + 5 + 2;
    Target target;
    target.screen.colour_map = block.data() + second_levels;
    FliFrameHeader header{};
    // Counts the data alone, so the appended zeros are no part of the frame.
    header.size = static_cast<uint32_t>(16 + data.size());
    header.chunk_count = 1;
    decode_frame(&target.screen, &header, block.data(), 1);
    EXPECT_EQ(pc_dac(1).red, 4);
    EXPECT_EQ(pc_dac(1).green, 5);
    EXPECT_EQ(pc_dac(1).blue, 6);
}

TEST_F(DecodeTest, ShowClearTouchesNoPort) {
    Target target;
    Bytes frame = fli_chunk(FLI_CHUNK_COLOURS, colour_data({{0, 0}})) + fli_chunk(FLI_CHUNK_CLEAR, {});
    // With the retrace this far off, a wait would take many reads, and they would show among the
    // recorded events.
    pc_retrace_after(1000);
    pc_record(true);
    decode(&target.screen, frame, 2, 0);
    EXPECT_TRUE(pc_events().empty());
    // Without show the frame is still decoded in full: the clear chunk acts on the picture even
    // though no port is touched.
    EXPECT_EQ(target.picture(), Bytes(FLI_PICTURE_BYTES, 0));
    // Red of entry 0 would be 1 here had the colour chunk reached the DAC.
    EXPECT_EQ(pc_dac(0).red, 0);
}

// Records that describe any other picture than the frame's, over a picture and colour map
// of the frame's size: what the decoders would write shows in them.
TEST_F(DecodeTest, AScreenNotTheSizeOfTheFrameIsLeftAlone) {
    struct Case {
        const char* name;
        uint16_t width, height, bytes_per_row;
        uint32_t pixel_count;
    };
    // The second case has the right number of pixels, and the third and fourth have the right
    // width and height, so checking the pixel count or the sizes alone would let one of them
    // through.
    const Case cases[] = {
        {"a small screen", 16, 16, 16, 256},
        {"as many pixels in other rows", 200, 320, 200, 64000},
        {"a row length unlike the width", 320, 200, 640, 64000},
        {"a pixel count unlike the sizes", 320, 200, 320, 256},
    };
    const Bytes frame = fli_chunk(FLI_CHUNK_COLOURS, colour_data({{0, 0}})) + fli_chunk(FLI_CHUNK_CLEAR, {}) +
                        fli_chunk(FLI_CHUNK_BYTE_RUN, Bytes{1, 10, 9});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target target;
        Bytes picture = target.picture(), colours = target.colours();
        // Only the record changes. The memory behind it keeps the size of a full frame, so a
        // decoder that went ahead would leave its marks in the picture and map compared below.
        target.screen.width = c.width;
        target.screen.height = c.height;
        target.screen.bytes_per_row = c.bytes_per_row;
        target.screen.pixel_count = c.pixel_count;
        pc_record(true);
        decode(&target.screen, frame, 3, 1);
        EXPECT_TRUE(pc_events().empty());  // no retrace wait, no palette
        EXPECT_EQ(target.picture(), picture);
        EXPECT_EQ(target.colours(), colours);
    }
}

TEST_F(DecodeTest, FramesOnTheDisplayScreenReachTheVideoMemory) {
    // The display screen's colour map is a global that outlives the test, so it is saved here and
    // put back at the end. The checks in between are EXPECTs, which do not leave the test early
    // and skip the restore.
    Bytes saved_map(default_colour_map, default_colour_map + FLI_COLOUR_MAP_BYTES);
    Bytes picture = counting(FLI_PICTURE_BYTES, 3);
    decode(&display_screen, fli_chunk(FLI_CHUNK_COLOURS, colour_data({{4, 1}})) + fli_chunk(FLI_CHUNK_RAW_COPY, picture),
           2, 1);
    EXPECT_EQ(Bytes(pc_video_memory(), pc_video_memory() + FLI_PICTURE_BYTES), picture);
    // Entry 4 lies at bytes 12 to 14 of the map and takes the first levels that colour_data hands
    // out.
    EXPECT_EQ(Bytes(default_colour_map + 12, default_colour_map + 15), (Bytes{1, 2, 3}));
    EXPECT_EQ(pc_dac(4).green, 2);
    std::copy(saved_map.begin(), saved_map.end(), default_colour_map);
}

}  // namespace
