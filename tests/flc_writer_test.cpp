// Writing FLC files: frames chosen by their size, files read back by the system's own reader,
// the header, the display as the picture written, and what is refused.
#include "fliwrite/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "child.h"
#include "files.h"
#include "unchanged.h"
#include "flc_picture.h"
#include "flc_write.h"
#include "fli/decode_flc.h"
#include "fli/display.h"
#include "fli/read.h"
#include "fliwrite/flc_byte_run.h"
#include "fliwrite/flc_frame.h"
#include "fliwrite/output.h"
#include "fliwrite/word_delta.h"
#include "pc/testing.h"

namespace {

// The size counts the chunk's own 6-byte header, so a raw copy of 320x200 has size 64006.
struct Chunk {
    uint16_t type;
    uint32_t size;
};

struct Frame {
    FliFrameHeader header;
    std::vector<Chunk> chunks;
};

// Reads the headers only and steps over each chunk's data by its size. The bytes must hold a whole
// frame, because the walk goes by the frame's own chunk count and knows no end of the buffer.
Frame parse_frame(const uint8_t* bytes) {
    Frame frame{};
    fli_frame_header_from_bytes(bytes, &frame.header);
    size_t at = FLI_FRAME_HEADER_BYTES;
    for (int16_t i = 0; i < frame.header.chunk_count; ++i) {
        FliChunkHeader chunk;
        fli_chunk_header_from_bytes(bytes + at, &chunk);
        frame.chunks.push_back({chunk.type, chunk.size});
        at += chunk.size;
    }
    return frame;
}

// Keeps the order of the chunks, so comparing the result also checks that colours come before
// pixels.
std::vector<uint16_t> types_of(const Frame& frame) {
    std::vector<uint16_t> types;
    for (const Chunk& chunk : frame.chunks) types.push_back(chunk.type);
    return types;
}

// The frames of a file, from byte 128 to its end.
std::vector<Frame> frames_of(const Bytes& bytes) {
    std::vector<Frame> frames;
    for (size_t at = FLI_HEADER_BYTES; at + FLI_FRAME_HEADER_BYTES <= bytes.size(); at += frames.back().header.size) {
        frames.push_back(parse_frame(bytes.data() + at));
        // A size smaller than the header cannot lead to a next frame, and a size of 0 would repeat
        // this one for ever. The damaged frame stays in the result, where a test can see it.
        if (frames.back().header.size < FLI_FRAME_HEADER_BYTES) break;
    }
    return frames;
}

// Random pixels hold few runs and share little with another picture, which makes byte runs and
// deltas large. The same seed gives the same picture, so a failure can be repeated.
FlcPicture noise(uint16_t width, uint16_t height, uint32_t seed) {
    std::mt19937 random(seed);
    FlcPicture p = flc_picture(width, height);
    for (uint8_t& b : p.pixels) b = static_cast<uint8_t>(random());
    for (uint8_t& b : p.colours) b = static_cast<uint8_t>(random());
    return p;
}

// Vertical bands 9 pixels wide: columns 0 to 8 are 0, columns 9 to 17 are 11, and so on modulo
// 256. All rows are alike and made of runs, so the picture packs well.
FlcPicture stripes(uint16_t width, uint16_t height) {
    FlcPicture p = flc_picture(width, height);
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>((i % width) / 9 * 11);
    for (size_t i = 0; i < p.colours.size(); ++i) p.colours[i] = static_cast<uint8_t>(i * 7);
    return p;
}

class FlcWriter : public ::testing::Test {
protected:
    TempFolder folder;
    void SetUp() override { pc_reset(); }
    std::string path(const char* name) const { return folder / name; }
};

// The frame built from one picture to the next, and what its pixel chunk could have been.
struct Built {
    Frame frame;
    // What flc_assemble_frame returned; assemble checks that it equals the size in the frame's
    // header.
    uint32_t length;
};

// Builds one frame and proves it by decoding it over the previous picture, which must turn into
// the current one. The copies are needed because a Screen points at pixels that can be written,
// and the decoding changes the copy of the previous picture.
Built assemble(const FlcPicture& from, const FlcPicture& to, uint16_t kind) {
    FlcPicture before = from, after = to;
    Screen previous{before.width, before.height, before.width, before.pixels.data(), before.colours.data(),
                    uint32_t{before.width} * before.height, nullptr};
    Screen current{after.width, after.height, after.width, after.pixels.data(), after.colours.data(),
                   uint32_t{after.width} * after.height, nullptr};
    Bytes buffer(flc_frame_buffer_bytes(to.width, to.height), 0xEE);
    // A byte run frame is one that stands alone, so it gets no previous picture to compare with.
    uint32_t length = flc_assemble_frame(buffer.data(), kind == FLI_CHUNK_BYTE_RUN ? nullptr : &previous, &current, kind);
    Built built{parse_frame(buffer.data()), length};
    EXPECT_EQ(built.frame.header.size, length);
    EXPECT_EQ(length % 2, 0u);
    // The frame applied to the previous picture gives the current one.
    decode_flc_frame(&previous, &built.frame.header, buffer.data() + FLI_FRAME_HEADER_BYTES,
                     length - FLI_FRAME_HEADER_BYTES, 0);
    EXPECT_EQ(before, to);
    return built;
}

TEST_F(FlcWriter, EachFrameKindIsChosenWhereItIsSmallest) {
    const uint16_t W = FLC_CHUNK_WORD_DELTA, R = FLI_CHUNK_BYTE_RUN, C = FLI_CHUNK_RAW_COPY, P = FLC_CHUNK_COLOURS_256;
    FlcPicture drawn = stripes(320, 200), odd = stripes(321, 199);
    FlcPicture recoloured = drawn;
    // One level changed by one is the smallest change of colour there is, and it must still bring
    // a colour chunk.
    recoloured.colours[5] ^= 1;
    FlcPicture spot = drawn;
    spot.pixels[1000] ^= 1;
    // Runs of four and a stray pixel: byte runs take less than pairs can.
    FlcPicture fours = drawn;
    for (size_t i = 0; i < fours.pixels.size(); ++i) fours.pixels[i] = i % 5 == 4 ? static_cast<uint8_t>(i) : 9;
    // A line of odd width whose every pixel changed, the rest as it was.
    FlcPicture line = odd;
    // Row 50 starts at pixel 321 * 50; flipping the lowest bit makes each of its 321 pixels differ
    // from before.
    for (size_t x = 0; x < 321; ++x) line.pixels[321 * 50 + x] ^= 1;

    struct Case {
        const char* name;
        FlcPicture from, to;
        uint16_t kind;
        // The chunks expected, in their order in the frame; empty for a frame that is only its
        // header.
        std::vector<uint16_t> types;
    };
    const Case cases[] = {
        {"a first frame: all colours and byte runs", {}, drawn, R, {P, R}},
        {"a first frame of noise: a raw copy", {}, noise(320, 200, 1), R, {P, C}},
        {"a first frame of noise, not a multiple of 4 wide: byte runs", {}, noise(321, 199, 1), R, {P, R}},
        {"nothing changed", drawn, drawn, W, {}},
        {"colours alone", drawn, recoloured, W, {P}},
        {"pixels alone", drawn, spot, W, {W}},
        {"both", spot, recoloured, W, {P, W}},
        {"runs of four: byte runs", noise(320, 200, 2), fours, W, {P, R}},
        {"noise: a raw copy", drawn, noise(320, 200, 3), W, {P, C}},
        {"noise, not a multiple of 4 wide: byte runs", odd, noise(321, 199, 3), W, {P, R}},
        {"a line pairs cannot cover: byte runs", odd, line, W, {R}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A first frame has no picture before it. Noise stands in for one, so that a pixel or
        // colour the frame fails to set is left as noise and the comparison in assemble fails.
        FlcPicture from = c.from.pixels.empty() ? noise(c.to.width, c.to.height, 9) : c.from;
        Built built = assemble(from, c.to, c.kind);
        EXPECT_EQ(types_of(built.frame), c.types);
        if (!built.frame.chunks.empty() && built.frame.chunks[0].type == P && c.kind == R) {
            // The size of a full colour chunk: 6 bytes of header, 2 for the packet count, 2 for
            // the packet's skip and count, and 256 x 3 = 768 levels.
            EXPECT_EQ(built.frame.chunks[0].size, 778u);
        }
        if (c.types.empty()) {
            // With nothing changed, the frame is its 16-byte header and no chunk.
            EXPECT_EQ(built.length, 16u);
        } else if (c.types.back() == C) {
            EXPECT_EQ(built.frame.chunks.back().size, 6u + 64000);
        }
    }
}

// Of the word-oriented delta, byte runs and (for a width that is a multiple of 4) a raw copy,
// the frame takes the smallest; the delta where there is a tie, then byte runs.
TEST_F(FlcWriter, LaterFramesTakeTheSmallestPixelChunk) {
    // One width is a multiple of 4, so that a raw copy may be chosen, and the other is not.
    for (uint16_t width : std::initializer_list<uint16_t>{64, 63}) {
        std::set<uint16_t> taken;
        std::vector<FlcPicture> pictures = changing_flc_pictures(width, 40, 40, true, width);
        for (size_t i = 1; i < pictures.size(); ++i) {
            SCOPED_TRACE("width " + std::to_string(width) + ", picture " + std::to_string(i));
            FlcPicture before = pictures[i - 1], after = pictures[i];
            Screen previous{width, 40, width, before.pixels.data(), before.colours.data(), width * 40u, nullptr};
            Screen current{width, 40, width, after.pixels.data(), after.colours.data(), width * 40u, nullptr};
            // Scratch space for both encoders in turn. The length of the delta is taken before the
            // byte runs are written over it.
            Bytes out(8u * width * 40);
            uint8_t* end = encode_word_delta(&previous, &current, out.data(), UINT32_MAX);
            // Just the two bytes of the line count mean that no pixel changed, so the frame will
            // have no pixel chunk to compare.
            if (end == out.data() + 2) continue;
            // No end means that the delta could not be made; the largest number then keeps it from
            // being the least. A raw copy of a width it is not allowed for is ruled out the same
            // way.
            const uint32_t delta = end ? static_cast<uint32_t>(end - out.data()) : UINT32_MAX;
            const uint32_t runs = static_cast<uint32_t>(encode_flc_byte_run(&current, out.data(), UINT32_MAX) - out.data());
            const uint32_t raw = width % 4 == 0 ? width * 40u : UINT32_MAX;
            const uint32_t least = std::min({delta, runs, raw});
            // The order of these tests is the order of preference in a tie: delta, byte runs, raw
            // copy.
            const uint16_t expected = delta == least ? FLC_CHUNK_WORD_DELTA
                                      : runs == least ? FLI_CHUNK_BYTE_RUN
                                                      : FLI_CHUNK_RAW_COPY;
            Built built = assemble(before, after, FLC_CHUNK_WORD_DELTA);
            ASSERT_FALSE(built.frame.chunks.empty());
            EXPECT_EQ(built.frame.chunks.back().type, expected);
            EXPECT_EQ(built.frame.chunks.back().size, 6 + least);
            taken.insert(expected);
        }
        // Makes sure that the pictures really led to each kind of chunk the width allows, so that
        // no choice goes untested.
        EXPECT_EQ(taken.size(), width % 4 == 0 ? 3u : 2u);
    }
}

// Adds a picture size as parameter to the writer's fixture, so the tests of sizes share its folder
// and reset.
class FlcSizes : public FlcWriter, public ::testing::WithParamInterface<std::pair<uint16_t, uint16_t>> {};

// Every frame read back, the ring frame too; the final header; frames back to back from byte
// 128, frame 2 where the header says.
TEST_P(FlcSizes, FilesReadBackFrameByFrame) {
    auto [width, height] = GetParam();
    std::vector<FlcPicture> pictures = changing_flc_pictures(width, height, 24, true, width ^ height);
    std::string file = path("out.flc");
    FliHeader header = write_flc_pictures(file, pictures, 55);

    std::vector<FlcPicture> shown = read_flc_pictures(file, 100);
    ASSERT_EQ(shown.size(), pictures.size() + 1);
    // The modulo makes the frame after the last picture, number 24, compare with picture 0: the
    // ring frame leads back to the start.
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_TRUE(shown[i] == pictures[i % pictures.size()]) << "frame " << i;

    Bytes bytes = read_file(file);
    FliHeader on_disk;
    fli_header_from_bytes(bytes.data(), &on_disk);
    EXPECT_EQ(on_disk.size, bytes.size());
    EXPECT_EQ(on_disk.magic, FLC_MAGIC);
    // The ring frame is not counted, so the header says 24 while the file holds 25 frames.
    EXPECT_EQ(on_disk.frame_count, 24);
    EXPECT_EQ(on_disk.width, width);
    EXPECT_EQ(on_disk.height, height);
    EXPECT_EQ(on_disk.depth, 8);
    EXPECT_EQ(on_disk.flags, 3);
    EXPECT_EQ(on_disk.speed, 55u);
    EXPECT_EQ(on_disk.aspect_x, 1);
    EXPECT_EQ(on_disk.aspect_y, 1);
    std::vector<Frame> frames = frames_of(bytes);
    ASSERT_EQ(frames.size(), 25u);
    EXPECT_EQ(on_disk.first_frame, 128u);
    EXPECT_EQ(on_disk.second_frame, 128 + frames[0].header.size);
    // The 128 bytes of header and the sizes of all frames must add up to the file's length, which
    // leaves no gap between frames and nothing after the last.
    size_t end = FLI_HEADER_BYTES;
    for (const Frame& frame : frames) end += frame.header.size;
    EXPECT_EQ(end, bytes.size());
    // The header in memory must have been brought up to date along with the one on disk.
    EXPECT_EQ(header.size, bytes.size());
}

// From two pixels to 1280x1024, with odd widths among them, so that both the smallest picture and
// pad bytes for rows and lines are met.
INSTANTIATE_TEST_SUITE_P(Pictures, FlcSizes,
                         ::testing::Values(std::pair<uint16_t, uint16_t>{320, 200}, std::pair<uint16_t, uint16_t>{320, 240},
                                           std::pair<uint16_t, uint16_t>{128, 128}, std::pair<uint16_t, uint16_t>{321, 199},
                                           std::pair<uint16_t, uint16_t>{641, 479},
                                           std::pair<uint16_t, uint16_t>{1280, 1024}, std::pair<uint16_t, uint16_t>{2, 1}),
                         [](const auto& param) { return std::to_string(param.param.first) + "x" + std::to_string(param.param.second); });

TEST_F(FlcWriter, TheHeaderIsTheFreshOneUntilTheFinish) {
    std::string file = path("growing.flc");
    FliHeader header;
    FliError handle = flc_create(file.c_str(), &header, 641, 479, 0);
    ASSERT_GT(handle, 0);
    // The fresh header as bytes: a size of 128, the magic at 4, width and height at 8 and 10, the
    // depth at 12 and the aspect 1:1 at 38 and 40. All else is zero, the frame count at 6
    // included.
    Bytes expected(128, 0);
    write_u32(expected.data(), 128);
    write_u16(expected.data() + 4, FLC_MAGIC);
    write_u16(expected.data() + 8, 641);
    write_u16(expected.data() + 10, 479);
    write_u16(expected.data() + 12, 8);
    write_u16(expected.data() + 38, 1);
    write_u16(expected.data() + 40, 1);
    EXPECT_EQ(read_file(file), expected);
    Screen* screen = screen_alloc(641, 479);
    ASSERT_NE(screen, nullptr);
    show(screen, stripes(641, 479));
    ASSERT_EQ(fli_next_frame(static_cast<uint16_t>(handle), &header, screen, nullptr), FLI_OK);
    // The file has grown by a frame, so only its first 128 bytes are compared. They still say that
    // there are no frames.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), read_file(file).begin()));
    file_close(static_cast<uint16_t>(handle));
    screen_free(screen);
}

// In a file of one frame, frame 2 is the ring frame: frame 1 back to itself, a bare frame.
TEST_F(FlcWriter, OneFrameFileHasItsRingFrameAsFrameTwo) {
    std::string file = path("one.flc");
    FliHeader header = write_flc_pictures(file, {stripes(33, 7)});
    Bytes bytes = read_file(file);
    std::vector<Frame> frames = frames_of(bytes);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(header.second_frame, 128 + frames[0].header.size);
    // Going from a picture to itself changes neither colours nor pixels, so only the 16 bytes of
    // the frame header remain.
    EXPECT_EQ(frames[1].header.size, 16u);
    EXPECT_EQ(header.frame_count, 1);
    EXPECT_EQ(header.size, bytes.size());
}

// The display, its rows the VESA mode's line apart, is the picture written and the last one
// finished from; what lies beside the picture in the mode is not written.
TEST_F(FlcWriter, TheDisplayIsWrittenByItsPicturesRows) {
    FliHeader shown{};
    shown.magic = FLC_MAGIC;
    shown.width = 641;
    shown.height = 479;
    shown.depth = 8;
    ASSERT_EQ(fli_prepare_display(&shown), FLI_OK);
    // Without rows further apart than the picture is wide, the test would not show whether the
    // writer steps by rows or by width.
    ASSERT_GT(display_screen.bytes_per_row, 641);
    // Fills the whole 800x600 mode with a mark. If the writer took bytes from beside the picture,
    // they would turn up in the frames read back.
    std::fill_n(const_cast<uint8_t*>(pc_frame_buffer()), 800 * 600, 0x5A);

    std::vector<FlcPicture> pictures = changing_flc_pictures(641, 479, 12, true, 3);
    std::string file = path("display.flc");
    Screen* previous = screen_alloc(641, 479);
    Screen* first = screen_alloc(641, 479);
    ASSERT_TRUE(previous && first);
    FliHeader header;
    FliError handle = flc_create(file.c_str(), &header, 641, 479, 40);
    ASSERT_GT(handle, 0);
    const uint16_t h = static_cast<uint16_t>(handle);
    for (size_t i = 0; i < pictures.size(); ++i) {
        show(&display_screen, pictures[i]);
        ASSERT_EQ(fli_next_frame(h, &header, &display_screen, i == 0 ? nullptr : previous), FLI_OK);
        // The next picture is drawn over the display, so the one just written has to be kept for
        // the delta after it.
        ASSERT_EQ(screen_copy(&display_screen, previous), FLI_OK);
    }
    // The test never draws into first: the finish reads frame 1 back into it, and then writes the
    // ring frame from the last picture, still on the display, to that one.
    ASSERT_EQ(fli_finish(h, &header, &display_screen, first), FLI_OK);
    file_close(h);
    std::vector<FlcPicture> read = read_flc_pictures(file, 100);
    ASSERT_EQ(read.size(), pictures.size() + 1);
    for (size_t i = 0; i < read.size(); ++i) EXPECT_TRUE(read[i] == pictures[i % pictures.size()]) << "frame " << i;
    screen_free(previous);
    screen_free(first);
    // display_screen is shared by the whole program and outlives this test, so it is prepared for
    // an FLI again.
    FliHeader fli{};
    fli.magic = FLI_MAGIC;
    fli_prepare_display(&fli);
}


TEST_F(FlcWriter, ScreensNotOfThePicturesSizeAreRefused) {
    std::string file = path("sizes.flc");
    FliHeader header;
    FliError handle = flc_create(file.c_str(), &header, 64, 48, 40);
    ASSERT_GT(handle, 0);
    const uint16_t h = static_cast<uint16_t>(handle);
    Screen* current = screen_alloc(64, 48);
    Screen* other = screen_alloc(48, 64);
    Screen* fli = screen_alloc_full();
    ASSERT_TRUE(current && other && fli);
    show(current, stripes(64, 48));
    // One good frame goes in first, so that the refused calls below have a file and a frame count
    // that they could damage. It also makes a missing previous picture an error for the next
    // frame.
    ASSERT_EQ(fli_next_frame(h, &header, current, nullptr), FLI_OK);
    // A memory screen's rows lie back to back: only the display's may lie further apart.
    Screen wide_rows = *current;
    // A copy of the Screen alone, which shares its pixels with current; it must not be freed as
    // well.
    wide_rows.bytes_per_row = 80;

    // The calls are kept as functions so that the loop can note the state of the file before
    // running each one.
    std::vector<std::pair<const char*, std::function<FliError()>>> calls = {
        {"a picture of another size", [&] { return fli_next_frame(h, &header, other, current); }},
        {"a previous picture of another size", [&] { return fli_next_frame(h, &header, current, other); }},
        {"an FLI's screen", [&] { return fli_next_frame(h, &header, fli, current); }},
        {"a memory screen with rows apart", [&] { return fli_next_frame(h, &header, &wide_rows, current); }},
        {"no previous picture for a delta", [&] { return fli_next_frame(h, &header, current, nullptr); }},
        {"no picture", [&] { return fli_write_frame(h, &header, nullptr, nullptr, FLI_CHUNK_BYTE_RUN, 1); }},
        {"a last picture of another size", [&] { return fli_finish(h, &header, other, current); }},
        {"a first picture of another size to read back", [&] { return fli_finish(h, &header, current, other); }},
    };
    for (auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // Notes the file, the handle and the header before the call. It has to be made first, or
        // there would be nothing to compare with afterwards.
        Unchanged before(file, h, &header);
        EXPECT_EQ(call(), FLI_ERR_RESOLUTION);
        before.expect_unchanged();
    }
    // Nothing refused was half done; a delta of kind 12 is the FLC's own.
    FlcPicture second = stripes(64, 48);
    second.pixels[100] ^= 1;
    Screen* next = screen_alloc(64, 48);
    ASSERT_NE(next, nullptr);
    show(next, second);
    // Asks for the line delta by its FLI number, yet the frame must come out with a word delta, as
    // the check of its chunk types below shows.
    ASSERT_EQ(fli_write_frame(h, &header, next, current, FLI_CHUNK_LINE_DELTA, 1), FLI_OK);
    ASSERT_EQ(fli_finish(h, &header, next, current), FLI_OK);
    file_close(h);
    std::vector<Frame> frames = frames_of(read_file(file));
    // Picture one, the delta and the ring frame; the refused calls have added none.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(types_of(frames[1]), std::vector<uint16_t>{FLC_CHUNK_WORD_DELTA});
    EXPECT_EQ(read_flc_pictures(file, 3), (std::vector<FlcPicture>{stripes(64, 48), second, stripes(64, 48)}));
    for (Screen* screen : {current, other, fli, next}) screen_free(screen);
}

TEST_F(FlcWriter, EveryCallAfterTheFinishIsRefused) {
    std::string file = path("finished.flc");
    write_flc_pictures(file, {stripes(16, 16), stripes(16, 16)});
    FliHeader header;
    FliError handle = fli_open(file.c_str(), &header);
    ASSERT_GT(handle, 0);
    // Only the header is wanted from fli_open. The file is opened again with mode 2, DOS's reading
    // and writing, so that a write wrongly let through would really change it.
    file_close(static_cast<uint16_t>(handle));
    uint16_t h = file_open(file.c_str(), 2);
    Screen* screen = screen_alloc(16, 16);
    ASSERT_NE(screen, nullptr);
    Unchanged before(file, h, &header);
    EXPECT_EQ(fli_next_frame(h, &header, screen, screen), FLI_ERR_FINISHED);
    // Also refused without a previous picture, so a frame that stands alone gets no further than a
    // delta does.
    EXPECT_EQ(fli_write_frame(h, &header, screen, nullptr, FLI_CHUNK_BYTE_RUN, 1), FLI_ERR_FINISHED);
    EXPECT_EQ(fli_finish(h, &header, screen, screen), FLI_ERR_FINISHED);
    before.expect_unchanged();
    file_close(h);
    screen_free(screen);
}

TEST_F(FlcWriter, SizesTheWriterDoesNotTakeAreRefusedBeforeAFileIsMade) {
    struct Case {
        uint16_t width, height;
    };
    // 32768 is one more than a signed 16-bit number holds, and 4096 x 4096 is 16777216 pixels. The
    // sizes accepted below lie just under these: 32767 wide, and 4096 x 4095, or 16773120 pixels.
    for (Case c : {Case{0, 10}, Case{10, 0}, Case{32768, 1}, Case{4096, 4096}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        FliHeader header;
        EXPECT_EQ(flc_create(path("big.flc").c_str(), &header, c.width, c.height, 40), FLI_ERR_RESOLUTION);
        // The size must be checked before the file is created, or a refused call would leave a
        // file behind.
        EXPECT_FALSE(std::filesystem::exists(path("big.flc")));
    }
    // The largest frame of the widest picture, and of the largest, fit what the reader holds.
    for (Case c : {Case{32767, 1}, Case{4096, 4095}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        FliHeader header;
        FliError handle = flc_create(path("large.flc").c_str(), &header, c.width, c.height, 40);
        ASSERT_GT(handle, 0);
        file_close(static_cast<uint16_t>(handle));
    }
    FliHeader header;
    // The size is fine here, so the missing folder is the only reason to fail, and it has its own
    // error.
    EXPECT_EQ(flc_create(path("missing/out.flc").c_str(), &header, 64, 64, 40), FLI_ERR_CANT_CREATE);
}

// A header or frame that falls short is not counted: the next frame is written where it began.
TEST_F(FlcWriter, WritesThatFallShortFail) {
    std::string file = path("limited.flc");
    // The limit of 100 bytes is less than the 128 of the header, so even creating the file fails,
    // with -9. The function reports its results as text, which is compared as a whole.
    EXPECT_EQ(with_file_size_limit(100, [&] {
                  FliHeader header;
                  return "create " + std::to_string(flc_create(file.c_str(), &header, 64, 64, 40));
              }),
              "create -9");
    EXPECT_EQ(std::filesystem::file_size(file), 100u);

    FlcPicture large = noise(400, 300, 4), small = flc_picture(400, 300);
    // The header and 4000 bytes fit. A frame of 400x300 noise is far larger, so it breaks off part
    // way, while the plain picture tried after it fits.
    EXPECT_EQ(with_file_size_limit(128 + 4000, [&] {
                  Screen* screen = screen_alloc(400, 300);
                  show(screen, large);
                  FliHeader header;
                  const uint16_t h = static_cast<uint16_t>(flc_create(file.c_str(), &header, 400, 300, 40));
                  // The failed frame must leave the header's size at 128 and its count at 0, with
                  // the file back at byte 128.
                  FliError result = fli_next_frame(h, &header, screen, nullptr);
                  std::string report = "frame " + std::to_string(result) + " size " + std::to_string(header.size) +
                                       " count " + std::to_string(header.frame_count) + " at " +
                                       std::to_string(file_tell(h));
                  Screen* first = screen_alloc(400, 300);
                  show(screen, small);
                  // Still a first frame, because the failed one was not counted; that is why no
                  // previous picture is given. It is written over the remains of the failed frame.
                  FliError next = fli_next_frame(h, &header, screen, nullptr);
                  FliError finished = fli_finish(h, &header, screen, first);
                  file_close(h);
                  screen_free(screen);
                  screen_free(first);
                  return report + ", then " + std::to_string(next) + " " + std::to_string(finished);
              }),
              "frame -9 size 128 count 0 at 128, then 0 0");
    // One picture and its ring frame, so nothing of the noise is left where the reader could meet
    // it.
    EXPECT_EQ(read_flc_pictures(file, 3), (std::vector<FlcPicture>{small, small}));
}

// The output appears under its name only complete, as an FLI's does.
TEST_F(FlcWriter, AnOutputTakesItsNameOnlyComplete) {
    std::string file = path("out.flc");
    // An older file under the same name, which must stay whole until the new one is complete.
    write_file(file, {'o', 'l', 'd'});
    Output output;
    FliHeader header;
    FliError handle = output_create_flc(&output, file.c_str(), &header, 40, 30, 70);
    ASSERT_GT(handle, 0);
    Screen* screen = screen_alloc(40, 30);
    Screen* first = screen_alloc(40, 30);
    ASSERT_TRUE(screen && first);
    show(screen, stripes(40, 30));
    ASSERT_EQ(fli_next_frame(static_cast<uint16_t>(handle), &header, screen, nullptr), FLI_OK);
    // The finish completes the FLC itself, but not its name: the old file is still there, with the
    // new one beside it. Only output_finish puts the new file in its place.
    ASSERT_EQ(fli_finish(static_cast<uint16_t>(handle), &header, screen, first), FLI_OK);
    EXPECT_EQ(read_file(file), (Bytes{'o', 'l', 'd'}));
    EXPECT_NE(unfinished_file(file), "");
    ASSERT_EQ(output_finish(&output), FLI_OK);
    EXPECT_EQ(unfinished_file(file), "");
    EXPECT_EQ(read_flc_pictures(file, 2), (std::vector<FlcPicture>{stripes(40, 30), stripes(40, 30)}));

    // A width of 0 is refused, and must leave neither a file under the name nor an unfinished one.
    EXPECT_EQ(output_create_flc(&output, path("other.flc").c_str(), &header, 0, 30, 70), FLI_ERR_RESOLUTION);
    EXPECT_EQ(unfinished_file(path("other.flc")), "");
    EXPECT_FALSE(std::filesystem::exists(path("other.flc")));
    screen_free(screen);
    screen_free(first);
}

}  // namespace
