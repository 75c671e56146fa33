/*
 * Exercises opening an FLI or FLC file and reading its frames, on small files built in memory,
 * written to a temporary folder and read back through a simulated PC. The tests for FLI come
 * first, on a full 320x200 screen, and those for FLC follow on a 7x5 one. Both fixtures reset the
 * PC and paint their screen, so a refused frame can be shown to have changed nothing. The PC's
 * event log is shared state: a test opens its file, calls pc_record(true), makes the call under
 * test and counts the logged DOS or DPMI calls before file_close can add its own.
 */
#include "fli/read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/testing.h"
#include "files.h"
#include "fli_build.h"

namespace {

// Refused frames that do hold a picture or a dot use pixel values of 1 or 3, so even one decoded
// pixel would stand out from this.
constexpr uint8_t BACKGROUND = 0xEE;

// A header whose size and width are wrong, as nothing reads them.
Bytes file_header(uint16_t magic = FLI_MAGIC) {
    // Three frames are announced but none follow; the tests append their own, and opening has to
    // cope with a count that does not match.
    Bytes header = fli_file(3, {}, 5, magic);
    // The file size lies at offset 0 and the width at offset 8.
    write_u32(&header[0], 12345);
    write_u16(&header[8], 640);
    return header;
}

// DOS takes its service number in AH, the high byte of AX, on interrupt 0x21: 0x3D opens a file
// and 0x3E closes one.
size_t dos_calls(uint8_t service) {
    return static_cast<size_t>(std::count_if(pc_events().begin(), pc_events().end(), [service](const PcEvent& e) {
        return e.kind == PcEvent::INTERRUPT && e.number == 0x21 && e.registers.ax >> 8 == service;
    }));
}

// CX holds the count a read asks for, not what arrives. A header read that meets only 10 bytes is
// still listed as 16.
std::vector<uint16_t> read_lengths() {
    std::vector<uint16_t> lengths;
    for (const auto& e : pc_events()) {
        if (e.kind == PcEvent::INTERRUPT && e.registers.ax >> 8 == FILE_READ) lengths.push_back(e.registers.cx);
    }
    return lengths;
}

class ReadTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Owned by the fixture and freed in TearDown. Tests that copy the struct share its pixel block
    // and must not free the copy.
    Screen* screen = nullptr;

    void SetUp() override {
        pc_reset();
        screen = screen_alloc_full();
        ASSERT_NE(screen, nullptr);
        std::fill_n(screen->pixels, FLI_PICTURE_BYTES, BACKGROUND);
        // Refused frames with a colour chunk set levels of 9, so 7 gives away a changed colour
        // map.
        std::fill_n(screen->colour_map, FLI_COLOUR_MAP_BYTES, 7);
    }
    void TearDown() override { screen_free(screen); }

    // This member hides the free function of the same name, hence the :: in its body. The path is
    // the same on each call, so a test's next case replaces the file of the one before.
    std::string write_file(const Bytes& contents) const {
        std::string path = folder / "test.fli";
        ::write_file(path, contents);
        return path;
    }

    uint16_t open_file(const Bytes& contents) {
        FliHeader header;
        FliError handle = fli_open(write_file(contents).c_str(), &header);
        // A positive FliError is the file handle and a negative one an error. gtest's fatal ASSERT
        // macros need a function returning void, so this has to be an EXPECT.
        EXPECT_GT(handle, 0);
        return static_cast<uint16_t>(handle);
    }

    bool screen_untouched() const {
        return std::all_of(screen->pixels, screen->pixels + FLI_PICTURE_BYTES, [](uint8_t v) { return v == BACKGROUND; }) &&
               std::all_of(screen->colour_map, screen->colour_map + FLI_COLOUR_MAP_BYTES, [](uint8_t v) { return v == 7; });
    }
};

TEST_F(ReadTest, OpenRefusesWhatIsNotAnFli) {
    struct Case {
        const char* name;
        bool exists;
        Bytes contents;
        FliError result;
        // Closes expected during the failed open: 0 when DOS gave no handle, 1 when the contents
        // were refused, as the caller never gets a handle to close.
        size_t closes;
    };
    const Bytes header = file_header();
    const Case cases[] = {
        {"a path that cannot be opened", false, {}, FLI_ERR_NOT_FOUND, 0},
        {"an empty file", true, {}, FLI_ERR_BAD_TYPE, 1},
        {"a header cut short", true, Bytes(header.begin(), header.begin() + 127), FLI_ERR_BAD_TYPE, 1},
        {"a wrong magic number", true, file_header(0xAF13), FLI_ERR_BAD_TYPE, 1},
        {"a frame's magic number in place of the file's", true, file_header(FLI_FRAME_MAGIC), FLI_ERR_BAD_TYPE, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.exists ? write_file(c.contents) : folder / "missing.fli";
        FliHeader read;
        // Recording has to start afresh for each case, since the counts below are exact and not
        // sums over the loop.
        pc_record(true);
        EXPECT_EQ(fli_open(path.c_str(), &read), c.result);
        EXPECT_EQ(dos_calls(0x3D), 1u);
        EXPECT_EQ(dos_calls(0x3E), c.closes);
    }
}

TEST_F(ReadTest, OpenTestsOnlyTheMagicNumber) {
    FliHeader header{};
    FliError handle = fli_open(write_file(file_header()).c_str(), &header);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(header.frame_count, 3);
    EXPECT_EQ(header.speed, 5);
    // The width of 640 comes through as written: for an FLI the open reports the field without
    // holding it against the 320 columns of a frame.
    EXPECT_EQ(header.width, 640);
    uint16_t file = static_cast<uint16_t>(handle);
    EXPECT_EQ(file_tell(file), 128);
    EXPECT_EQ(fli_read_frame(file, screen, 0), FLI_ERR_SHORT_FILE);  // a header and no frame
    file_close(file);
}

TEST_F(ReadTest, FailedFramesLeaveTheScreenAndSayWhereTheFileIs) {
    struct Case {
        const char* name;
        Bytes frames;
        FliError result;
        // Shows how much was consumed. The frame header ends at 128 + 16 = 144, so 144 means that
        // no frame data was read, while 138 means that the file ran out after 10 bytes of the
        // header.
        int32_t position;  // after the failed read
    };
    // The frame that is too large has 70000 bytes behind it, more than it claims, so its error can
    // only come from the size. The last case claims 100 data bytes, but its dot chunk is just 14
    // long, and the read stops at 144 + 14.
    const Case cases[] = {
        {"a frame header cut short", Bytes(10, 0), FLI_ERR_SHORT_FILE, 138},
        {"a wrong frame magic number", fli_frame({dot_chunk(0, 1)}, 0xF1FB), FLI_ERR_DAMAGED, 144},
        {"a size too small for the frame header", with_size(fli_frame({dot_chunk(0, 1)}), 15), FLI_ERR_SHORT_FILE, 144},
        {"a size too large to hold", with_size(fli_frame({}) + Bytes(70000, 0), FLI_FRAME_MAX + 1), FLI_ERR_NO_MEMORY, 144},
        {"a size running past the end of the file", with_size(fli_frame({dot_chunk(0, 1)}), 16 + 100), FLI_ERR_SHORT_FILE,
         144 + 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t file = open_file(file_header() + c.frames);
        pc_record(true);
        EXPECT_EQ(fli_read_frame(file, screen, 0), c.result);
        EXPECT_EQ(file_tell(file), c.position);
        EXPECT_TRUE(screen_untouched());
        EXPECT_EQ(dos_calls(0x3E), 0u);  // the file stays open
        file_close(file);
    }
}

TEST_F(ReadTest, AScreenNotTheSizeOfTheFrameIsRefusedBeforeAnythingIsRead) {
    // Pixels of 3 and levels of 9 differ from the painted background, so any part of this frame
    // that got decoded would show.
    Bytes picture(FLI_PICTURE_BYTES, 3);
    Bytes frame = fli_frame({fli_chunk(FLI_CHUNK_COLOURS, whole_colour_map(Bytes(FLI_COLOUR_MAP_BYTES, 9))),
                             fli_chunk(FLI_CHUNK_RAW_COPY, picture)});
    Screen* small = screen_alloc(16, 16);
    Screen* turned = screen_alloc(200, 320);
    ASSERT_TRUE(small && turned);
    // The struct copy points to the same pixels as the fixture's screen. Only the row length is
    // out of step with the width of 320.
    Screen wide_rows = *screen;
    wide_rows.bytes_per_row = 640;
    // Its sizes now promise 320 * 200 = 64000 pixels, but pixel_count still says 256, as does the
    // block. A check of width, height and row length alone would let the decoder write far past
    // the end.
    Screen small_calling_itself_full = *small;
    small_calling_itself_full.width = 320;
    small_calling_itself_full.height = 200;
    small_calling_itself_full.bytes_per_row = 320;

    struct Case {
        const char* name;
        Screen* target;
        uint32_t own_pixels;  // what its block holds
    };
    const Case cases[] = {
        {"a small screen", small, 256},
        {"as many pixels in other rows", turned, 64000},
        {"a row length unlike the width", &wide_rows, 64000},
        {"a pixel count unlike the sizes", &small_calling_itself_full, 256},
    };
    // Looks at own_pixels and not at the sizes in the struct, which are false for some of these
    // screens.
    auto holds_background = [](const Case& c) {
        return std::all_of(c.target->pixels, c.target->pixels + c.own_pixels, [](uint8_t v) { return v == BACKGROUND; }) &&
               std::all_of(c.target->colour_map, c.target->colour_map + FLI_COLOUR_MAP_BYTES, [](uint8_t v) { return v == 7; });
    };
    uint16_t file = open_file(file_header() + frame);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill_n(c.target->pixels, c.own_pixels, BACKGROUND);
        std::fill_n(c.target->colour_map, FLI_COLOUR_MAP_BYTES, 7);
        pc_record(true);
        EXPECT_EQ(fli_read_frame(file, c.target, 0), FLI_ERR_RESOLUTION);
        // No read at all, not even of the frame header, which is what lets one open file serve
        // every case here.
        EXPECT_EQ(dos_calls(FILE_READ), 0u);
        EXPECT_TRUE(holds_background(c));
    }
    // A null screen gets the same error as one of the wrong size. The third case painted the
    // fixture's screen again through the shared pixels, so screen_untouched still applies.
    EXPECT_EQ(fli_read_frame(file, nullptr, 0), FLI_ERR_RESOLUTION);
    EXPECT_TRUE(screen_untouched());
    // The file is still at the frame.
    EXPECT_EQ(fli_read_frame(file, screen, 0), FLI_OK);
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), screen->pixels));
    file_close(file);
    screen_free(small);
    screen_free(turned);
}

TEST_F(ReadTest, AFrameTooLargeToHoldReadsNoData) {
    uint16_t file = open_file(file_header() + with_size(fli_frame({}) + Bytes(70000, 0), FLI_FRAME_MAX + 1));
    pc_record(true);
    EXPECT_EQ(fli_read_frame(file, screen, 0), FLI_ERR_NO_MEMORY);
    // Just the 16-byte frame header is read; the size in it is enough to refuse the frame.
    EXPECT_EQ(read_lengths(), (std::vector<uint16_t>{16}));
    file_close(file);
}

TEST_F(ReadTest, TheLargestFrameThatFitsOneBlockIsReadWhole) {
    Bytes picture(FLI_PICTURE_BYTES);
    // The pattern repeats every 251 bytes and 49152 leaves a remainder of 207, so data of the
    // second read stored in the wrong place would not match.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 251);
    // A stray byte after the chunks makes the frame's odd length.
    Bytes raw = fli_chunk(FLI_CHUNK_RAW_COPY, picture);
    // The raw chunk takes 6 + 64000 = 64006 bytes. The filler gets 65535 - 64006 - 7 = 1522 data
    // bytes, and with its 6-byte header and the stray byte the frame's data comes to exactly
    // 65535.
    Bytes filler = fli_chunk(14, Bytes(UINT16_MAX - raw.size() - 7, 0)) + Bytes{0};
    Bytes largest = fli_frame({raw, filler});
    ASSERT_EQ(largest.size(), FLI_FRAME_MAX);
    uint16_t file = open_file(file_header() + largest + fli_frame({dot_chunk(0, 9)}));
    pc_record(true);
    EXPECT_EQ(fli_read_frame(file, screen, 0), FLI_OK);
    // The frame header, then the data in two parts: 49152 and 16383 bytes, together 65535.
    EXPECT_EQ(read_lengths(), (std::vector<uint16_t>{16, 49152, 65535 - 49152}));
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), screen->pixels));
    EXPECT_EQ(file_tell(file), 128 + static_cast<int32_t>(FLI_FRAME_MAX));
    // The small frame behind the largest one decodes only if the stray byte was consumed too.
    EXPECT_EQ(fli_read_frame(file, screen, 0), FLI_OK);
    EXPECT_EQ(screen->pixels[0], 9);
    file_close(file);
}

TEST_F(ReadTest, FramesAreReadOneAfterAnother) {
    const Bytes frames = fli_frame({dot_chunk(0, 1)}) + fli_frame({}) + fli_frame({dot_chunk(1, 2), dot_chunk(2, 3)}) +
                         fli_frame({fli_chunk(99, Bytes(30, 1))});
    uint16_t file = open_file(file_header() + frames);
    // A frame header is 16 bytes, a dot chunk 14 and a chunk header 6. The frames are thus 30, 16,
    // 44 and 16 + 6 + 30 = 52 long; the last holds one chunk of an unknown type, which is passed
    // over without an error.
    const int32_t ends[] = {128 + 30, 128 + 30 + 16, 128 + 30 + 16 + 44, 128 + 30 + 16 + 44 + 52};
    for (int32_t end : ends) {
        EXPECT_EQ(fli_read_frame(file, screen, 0), FLI_OK);
        EXPECT_EQ(file_tell(file), end);
    }
    EXPECT_EQ(screen->pixels[0], 1);
    EXPECT_EQ(screen->pixels[320], 2);
    EXPECT_EQ(screen->pixels[640], 3);
    EXPECT_EQ(fli_read_frame(file, screen, 0), FLI_ERR_SHORT_FILE);  // nothing after the last
    file_close(file);
}

TEST_F(ReadTest, AFrameAfterADamagedHeaderIsReadSixteenBytesOn) {
    // The damaged frame is a bare header, so the good one starts exactly 16 bytes on, where the
    // first read stops.
    uint16_t file = open_file(file_header() + fli_frame({}, 0x1234) + fli_frame({dot_chunk(0, 4)}));
    EXPECT_EQ(fli_read_frame(file, screen, 0), FLI_ERR_DAMAGED);
    EXPECT_EQ(fli_read_frame(file, screen, 0), FLI_OK);
    EXPECT_EQ(screen->pixels[0], 4);
    file_close(file);
}

TEST_F(ReadTest, DisplayFrameDecodesOntoTheDisplay) {
    // Displaying a frame changes this global map, so it is put back at the end. The checks in
    // between are all EXPECTs, which do not leave the test early and skip that step.
    Bytes saved_map(default_colour_map, default_colour_map + FLI_COLOUR_MAP_BYTES);
    // One packet (a 16-bit count of 1), which skips 3 entries and sets 1, so entry 3 becomes 10,
    // 20, 30.
    Bytes colours = {1, 0, 3, 1, 10, 20, 30};
    Bytes shown = fli_frame({fli_chunk(FLI_CHUNK_COLOURS, colours), dot_chunk(5, 77)});
    uint16_t file = open_file(file_header() + fli_frame({}) + shown);

    pc_record(true);
    EXPECT_EQ(fli_display_frame(file), FLI_OK);
    EXPECT_EQ(std::count_if(pc_events().begin(), pc_events().end(), [](const PcEvent& e) { return e.kind != PcEvent::INTERRUPT; }),
              0);  // an empty frame waits for nothing

    // Set only now, after the empty frame, so that the polls counted below belong to the second
    // frame alone.
    pc_retrace_after(2);
    pc_record(true);
    EXPECT_EQ(fli_display_frame(file), FLI_OK);
    EXPECT_EQ(pc_video_memory()[5 * 320], 77);
    EXPECT_EQ(pc_dac(3).red, 10);
    EXPECT_EQ(pc_dac(3).blue, 30);
    // Entry 3 starts at byte 3 * 3 = 9. The map in memory has to follow the DAC.
    EXPECT_EQ(default_colour_map[9], 10);
    auto port_reads = std::count_if(pc_events().begin(), pc_events().end(),
                                    [](const PcEvent& e) { return e.kind == PcEvent::PORT_IN && e.number == 0x3DA; });
    // Polls of the VGA status port 0x3DA; the expected 3 goes with the 2 given to
    // pc_retrace_after, and changing one means changing the other.
    EXPECT_EQ(port_reads, 3);
    file_close(file);
    std::copy(saved_map.begin(), saved_map.end(), default_colour_map);
}

// FLC files: pictures of any size, frames from the offset the header gives, frame-level chunks
// that are no frame, frames beyond one 64 KB block.
constexpr uint16_t W = 7, H = 5;

// A frame that fills the picture with `value`.
Bytes flc_fill(uint8_t value, uint16_t width = W, uint16_t height = H) {
    return fli_frame({fli_chunk(FLI_CHUNK_BYTE_RUN, flc_byte_run(Bytes(size_t{width} * height, value), width, height))});
}

// DPMI selects its function by the whole of AX on interrupt 0x31, unlike DOS with AH alone.
size_t dpmi_calls(uint16_t service) {
    return static_cast<size_t>(std::count_if(pc_events().begin(), pc_events().end(), [service](const PcEvent& e) {
        return e.kind == PcEvent::INTERRUPT && e.number == 0x31 && e.registers.ax == service;
    }));
}

// Like ReadTest, but with a 7x5 screen, whose odd width also takes the row coding through an odd
// length. The colour map is not painted, so these tests cannot tell whether a failed read left it
// alone.
class FlcReadTest : public ::testing::Test {
protected:
    TempFolder folder;
    Screen* screen = nullptr;

    void SetUp() override {
        pc_reset();
        screen = screen_alloc(W, H);
        ASSERT_NE(screen, nullptr);
        std::fill_n(screen->pixels, W * H, BACKGROUND);
    }
    void TearDown() override { screen_free(screen); }

    std::string write_file(const Bytes& contents) const {
        std::string path = folder / "test.flc";
        ::write_file(path, contents);
        return path;
    }
    // Pass a header to look at its fields or to call fli_read_frame_of; otherwise a local one is
    // dropped.
    uint16_t open_file(const Bytes& contents, FliHeader* header = nullptr) {
        FliHeader read;
        FliError handle = fli_open(write_file(contents).c_str(), header ? header : &read);
        EXPECT_GT(handle, 0);
        return static_cast<uint16_t>(handle);
    }
    bool filled_with(uint8_t value) const {
        return std::all_of(screen->pixels, screen->pixels + W * H, [value](uint8_t v) { return v == value; });
    }
};

// The file is taken by value, so one good file can be the base of several broken ones.
Bytes with_u16(Bytes file, size_t at, uint16_t value) {
    write_u16(&file[at], value);
    return file;
}
Bytes with_u32(Bytes file, size_t at, uint32_t value) {
    write_u32(&file[at], value);
    return file;
}

TEST_F(FlcReadTest, OpenTestsDepthAndSizeAndFindsTheFirstFrame) {
    const Bytes frames = flc_fill(1) + flc_fill(2);
    const Bytes plain = flc_file(1, {flc_fill(1), flc_fill(2)}, {.width = W, .height = H});
    const Bytes prefixed = flc_file(1, {flc_fill(1), flc_fill(2)}, {.width = W, .height = H, .prefix = true});
    const Bytes unset = flc_file(1, {flc_fill(1), flc_fill(2)}, {.width = W, .height = H, .prefix = true, .frame_offsets = false});
    // The 20 must give the same size as the prefix that flc_file writes, or the position expected
    // of the prefixed file is off.
    const int32_t after_prefix = 128 + static_cast<int32_t>(flc_prefix(20).size());
    struct Case {
        const char* name;
        Bytes contents;
        FliError result;
        int32_t position;  // after the open
    };
    // A bad first-frame offset is no error: the open falls back to 128, right after the header.
    // Offset 130, for instance, lands 2 bytes into the prefix, where there is no frame magic
    // number.
    const Case cases[] = {
        {"frame 1 where the header says", plain, 3, 128},
        {"frame 1 after the prefix where the header says", prefixed, 3, after_prefix},
        {"no offset: right after the header, the prefix passed over on reading", unset, 3, 128},
        {"an offset past the end of the file", with_u32(plain, 80, 5000), 3, 128},
        {"an offset where no frame lies", with_u32(prefixed, 80, 130), 3, 128},
        {"an offset inside the header", with_u32(plain, 80, 60), 3, 128},
        {"a size field of 0, which is not read", with_u32(plain, 0, 0), 3, 128},
        {"a depth other than 8", with_u16(plain, 12, 16), FLI_ERR_BAD_TYPE, -1},
        {"a width of 0", with_u16(plain, 8, 0), FLI_ERR_BAD_TYPE, -1},
        {"a height of 0", with_u16(plain, 10, 0), FLI_ERR_BAD_TYPE, -1},
        {"a header cut short", Bytes(plain.begin(), plain.begin() + 127), FLI_ERR_BAD_TYPE, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc_record(true);
        FliHeader header;
        FliError result = fli_open(write_file(c.contents).c_str(), &header);
        // For files that open, the 3 in the table only stands for success: any positive handle
        // will do. For refused ones the position of -1 is not looked at.
        if (c.result < 0) {
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(dos_calls(0x3E), 1u);
            continue;
        }
        ASSERT_GT(result, 0);
        uint16_t file = static_cast<uint16_t>(result);
        EXPECT_EQ(file_tell(file), c.position);
        // Reading both frames proves that the position is usable, also at 128 with a prefix still
        // ahead of frame 1.
        std::fill_n(screen->pixels, W * H, BACKGROUND);
        EXPECT_EQ(flc_read_frame(file, screen, 0), FLI_OK);
        EXPECT_TRUE(filled_with(1));
        EXPECT_EQ(flc_read_frame(file, screen, 0), FLI_OK);
        EXPECT_TRUE(filled_with(2));
        file_close(file);
    }
}

TEST_F(FlcReadTest, OpenReadsTheFieldsOfAnFlcsHeader) {
    FliHeader header{};
    // 100000 does not fit in 16 bits (it would come back as 34464), so the speed has to be read as
    // a 32-bit value. The frame is coded for 7x5, which does no harm as it is never decoded.
    Bytes file = flc_file(2, {flc_fill(1)}, {.width = 700, .height = 500, .milliseconds = 100000});
    uint16_t handle = open_file(file, &header);
    EXPECT_EQ(header.frame_count, 2);
    EXPECT_EQ(fli_picture_width(&header), 700);
    EXPECT_EQ(fli_picture_height(&header), 500);
    EXPECT_EQ(header.speed, 100000u);
    EXPECT_EQ(header.aspect_x, 1);
    EXPECT_EQ(header.first_frame, 128u);
    EXPECT_EQ(header.second_frame, 128u + flc_fill(1).size());
    file_close(handle);
}

TEST_F(FlcReadTest, FrameLevelChunksThatAreNoFrameArePassedOver) {
    struct Case {
        const char* name;
        Bytes between;
    };
    // The reader fetches 16 bytes at a time, but a chunk without data has only 6, so 10 bytes of
    // what follows are already read. It has to go on from the chunk's own end and not from where
    // the read stopped.
    const Case cases[] = {
        {"a prefix", flc_prefix(40)},
        {"a chunk of a type without meaning", fli_chunk(0x1234, Bytes(21, 7))},
        {"a chunk smaller than a frame header", fli_chunk(0x1234, Bytes(2, 7))},
        {"a chunk of no data", fli_chunk(0x1234, {})},
        {"several in a row", flc_prefix(3) + fli_chunk(0x1234, {}) + fli_chunk(0x4321, Bytes(100, 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = flc_file(1, {flc_fill(1)}, {.width = W, .height = H}) + c.between + flc_fill(2);
        uint16_t handle = open_file(file);
        EXPECT_EQ(flc_read_frame(handle, screen, 0), FLI_OK);
        EXPECT_EQ(flc_read_frame(handle, screen, 0), FLI_OK);
        EXPECT_TRUE(filled_with(2));
        // Ending exactly at the file's end shows that neither the skipped chunks nor the frames
        // left the position off.
        EXPECT_EQ(file_tell(handle), static_cast<int32_t>(file.size()));
        file_close(handle);
    }
}

TEST_F(FlcReadTest, FailedFramesLeaveTheScreen) {
    Bytes frame = flc_fill(1);
    struct Case {
        const char* name;
        Bytes after_header;
        FliError result;
        std::vector<uint16_t> reads;  // the lengths read
    };
    // A single missing byte is forgiven only where it can be a pad byte, which takes an even frame
    // size. So an even frame lacking 2 bytes fails, and so does an odd one lacking 1. The size of
    // FLC_FRAME_DATA_MAX + 17 is the 16-byte header plus one byte more than the limit.
    const Case cases[] = {
        {"a frame header cut short", Bytes(frame.begin(), frame.begin() + 10), FLI_ERR_SHORT_FILE, {16}},
        {"a frame size below its header's", with_size(frame, 15), FLI_ERR_SHORT_FILE, {16}},
        {"a frame too large to hold", with_size(frame + Bytes(64, 0), FLC_FRAME_DATA_MAX + 17), FLI_ERR_NO_MEMORY, {16}},
        {"a frame cut short by more than a pad byte", Bytes(frame.begin(), frame.end() - 2), FLI_ERR_SHORT_FILE,
         {16, static_cast<uint16_t>(frame.size() - 16)}},
        {"a frame of odd size, which has no pad byte, cut short by a byte",
         with_size(frame, static_cast<uint32_t>(frame.size() + 1)), FLI_ERR_SHORT_FILE,
         {16, static_cast<uint16_t>(frame.size() - 15)}},
        {"a frame-level chunk smaller than its own header", with_size(flc_prefix(0), 5) + frame, FLI_ERR_DAMAGED, {16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill_n(screen->pixels, W * H, BACKGROUND);
        uint16_t handle = open_file(flc_file(1, {}, {.width = W, .height = H}) + c.after_header);
        pc_record(true);
        EXPECT_EQ(flc_read_frame(handle, screen, 0), c.result);
        EXPECT_EQ(read_lengths(), c.reads);
        EXPECT_TRUE(filled_with(BACKGROUND));
        EXPECT_EQ(dos_calls(0x3E), 0u);
        file_close(handle);
    }
}

TEST_F(FlcReadTest, ALastFrameWithoutItsPadByteIsReadWhole) {
    // Colours of odd length make the last chunk's pad byte the file's last.
    Bytes last = fli_frame({fli_chunk(FLI_CHUNK_BYTE_RUN, flc_byte_run(Bytes(W * H, 2), W, H)),
                            fli_chunk(FLC_CHUNK_COLOURS_256, le16(1) + Bytes{9, 1, 10, 20, 30})});
    // The colour data is 2 + 5 = 7 bytes long and ends in 30, so a final 0 must be the pad byte.
    // Without this check the pop_back below might cut real data.
    ASSERT_EQ(last.back(), 0);
    Bytes file = flc_file(1, {flc_fill(1), last}, {.width = W, .height = H});
    file.pop_back();
    uint16_t handle = open_file(file);
    EXPECT_EQ(flc_read_frame(handle, screen, 0), FLI_OK);
    EXPECT_EQ(flc_read_frame(handle, screen, 0), FLI_OK);
    EXPECT_TRUE(filled_with(2));
    // The packet skips 9 entries, so its colour lies at bytes 27 to 29, and it is the data right
    // before the missing byte.
    EXPECT_EQ(Bytes(screen->colour_map + 27, screen->colour_map + 30), (Bytes{10, 20, 30}));
    // The tolerance for a pad byte does not turn the end of the file into another frame.
    EXPECT_EQ(flc_read_frame(handle, screen, 0), FLI_ERR_SHORT_FILE);
    file_close(handle);
}

TEST_F(FlcReadTest, FramesPastSixtyFourKilobytesComeInLargeBlocks) {
    constexpr uint16_t WIDE = 640, HIGH = 480;
    Bytes picture(size_t{WIDE} * HIGH);
    // 65536 leaves a remainder of 25 when divided by 251, so a part of the picture that is off by
    // 64 KB would not match.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 251);
    Bytes file = flc_file(1, {fli_frame({fli_chunk(FLI_CHUNK_RAW_COPY, picture)}), flc_fill(9, WIDE, HIGH)},
                          {.width = WIDE, .height = HIGH});
    Screen* large = screen_alloc(WIDE, HIGH);
    ASSERT_NE(large, nullptr);
    uint16_t handle = open_file(file);
    // Recording starts after screen_alloc, so a block taken for the large screen itself is not
    // counted. The single allocation and release below belong to the frame's 307200 bytes and more
    // of data.
    pc_record(true);
    EXPECT_EQ(flc_read_frame(handle, large, 0), FLI_OK);
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), large->pixels));
    EXPECT_EQ(dpmi_calls(DPMI_ALLOCATE_MEMORY), 1u);
    EXPECT_EQ(dpmi_calls(DPMI_FREE_MEMORY), 1u);
    EXPECT_EQ(flc_read_frame(handle, large, 0), FLI_OK);
    EXPECT_TRUE(std::all_of(large->pixels, large->pixels + large->pixel_count, [](uint8_t v) { return v == 9; }));
    file_close(handle);
    screen_free(large);
}

TEST_F(FlcReadTest, AScreenThatDisagreesWithItselfIsRefusedBeforeAnythingIsRead) {
    FliHeader header;
    uint16_t handle = open_file(flc_file(1, {flc_fill(1)}, {.width = W, .height = H}), &header);
    // Both copies share the fixture's pixels, so the one filled_with check further down covers
    // them as well.
    Screen other_rows = *screen;
    other_rows.bytes_per_row = W + 1;  // a memory screen's rows lie back to back
    Screen other_count = *screen;
    other_count.pixel_count = W * H + 1;
    // This 8x5 screen agrees with itself, so flc_read_frame, which is given no header, could not
    // tell that it is wrong. It takes fli_read_frame_of to compare it with the picture's size.
    Screen* other_size = screen_alloc(W + 1, H);
    ASSERT_NE(other_size, nullptr);
    pc_record(true);
    EXPECT_EQ(flc_read_frame(handle, &other_rows, 0), FLI_ERR_RESOLUTION);
    EXPECT_EQ(flc_read_frame(handle, &other_count, 0), FLI_ERR_RESOLUTION);
    EXPECT_EQ(flc_read_frame(handle, nullptr, 0), FLI_ERR_RESOLUTION);
    EXPECT_EQ(fli_read_frame_of(&header, handle, other_size, 0), FLI_ERR_RESOLUTION);  // not the picture's size
    EXPECT_EQ(dos_calls(FILE_READ), 0u);
    EXPECT_TRUE(filled_with(BACKGROUND));
    // Frame 1 is still next, as none of the refused calls moved the file.
    EXPECT_EQ(fli_read_frame_of(&header, handle, screen, 0), FLI_OK);
    EXPECT_TRUE(filled_with(1));
    file_close(handle);
    screen_free(other_size);
}

}  // namespace
