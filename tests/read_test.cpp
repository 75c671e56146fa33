#include "fli/read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/testing.h"
#include "files.h"
#include "fli_build.h"

namespace {

constexpr uint8_t BACKGROUND = 0xEE;

// A header whose size and width are wrong, as nothing reads them.
Bytes file_header(uint16_t magic = FLI_MAGIC) {
    Bytes header = fli_file(3, {}, 5, magic);
    write_u32(&header[0], 12345);
    write_u16(&header[8], 640);
    return header;
}

size_t dos_calls(uint8_t service) {
    return static_cast<size_t>(std::count_if(pc_events().begin(), pc_events().end(), [service](const PcEvent& e) {
        return e.kind == PcEvent::INTERRUPT && e.number == 0x21 && e.registers.ax >> 8 == service;
    }));
}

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
    Screen* screen = nullptr;

    void SetUp() override {
        pc_reset();
        screen = screen_alloc_full();
        ASSERT_NE(screen, nullptr);
        std::fill_n(screen->pixels, FLI_PICTURE_BYTES, BACKGROUND);
        std::fill_n(screen->colour_map, FLI_COLOUR_MAP_BYTES, 7);
    }
    void TearDown() override { screen_free(screen); }

    std::string write_file(const Bytes& contents) const {
        std::string path = folder / "test.fli";
        ::write_file(path, contents);
        return path;
    }

    uint16_t open_file(const Bytes& contents) {
        FliHeader header;
        FliError handle = fli_open(write_file(contents).c_str(), &header);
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
        int32_t position;  // after the failed read
    };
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
    Bytes picture(FLI_PICTURE_BYTES, 3);
    Bytes frame = fli_frame({fli_chunk(FLI_CHUNK_COLOURS, whole_colour_map(Bytes(FLI_COLOUR_MAP_BYTES, 9))),
                             fli_chunk(FLI_CHUNK_RAW_COPY, picture)});
    Screen* small = screen_alloc(16, 16);
    Screen* turned = screen_alloc(200, 320);
    ASSERT_TRUE(small && turned);
    Screen wide_rows = *screen;
    wide_rows.bytes_per_row = 640;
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
        EXPECT_EQ(dos_calls(FILE_READ), 0u);
        EXPECT_TRUE(holds_background(c));
    }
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
    EXPECT_EQ(read_lengths(), (std::vector<uint16_t>{16}));
    file_close(file);
}

TEST_F(ReadTest, TheLargestFrameThatFitsOneBlockIsReadWhole) {
    Bytes picture(FLI_PICTURE_BYTES);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 251);
    // A stray byte after the chunks makes the frame's odd length.
    Bytes raw = fli_chunk(FLI_CHUNK_RAW_COPY, picture);
    Bytes filler = fli_chunk(14, Bytes(UINT16_MAX - raw.size() - 7, 0)) + Bytes{0};
    Bytes largest = fli_frame({raw, filler});
    ASSERT_EQ(largest.size(), FLI_FRAME_MAX);
    uint16_t file = open_file(file_header() + largest + fli_frame({dot_chunk(0, 9)}));
    pc_record(true);
    EXPECT_EQ(fli_read_frame(file, screen, 0), FLI_OK);
    EXPECT_EQ(read_lengths(), (std::vector<uint16_t>{16, 49152, 65535 - 49152}));
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), screen->pixels));
    EXPECT_EQ(file_tell(file), 128 + static_cast<int32_t>(FLI_FRAME_MAX));
    EXPECT_EQ(fli_read_frame(file, screen, 0), FLI_OK);
    EXPECT_EQ(screen->pixels[0], 9);
    file_close(file);
}

TEST_F(ReadTest, FramesAreReadOneAfterAnother) {
    const Bytes frames = fli_frame({dot_chunk(0, 1)}) + fli_frame({}) + fli_frame({dot_chunk(1, 2), dot_chunk(2, 3)}) +
                         fli_frame({fli_chunk(99, Bytes(30, 1))});
    uint16_t file = open_file(file_header() + frames);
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
    uint16_t file = open_file(file_header() + fli_frame({}, 0x1234) + fli_frame({dot_chunk(0, 4)}));
    EXPECT_EQ(fli_read_frame(file, screen, 0), FLI_ERR_DAMAGED);
    EXPECT_EQ(fli_read_frame(file, screen, 0), FLI_OK);
    EXPECT_EQ(screen->pixels[0], 4);
    file_close(file);
}

TEST_F(ReadTest, DisplayFrameDecodesOntoTheDisplay) {
    Bytes saved_map(default_colour_map, default_colour_map + FLI_COLOUR_MAP_BYTES);
    Bytes colours = {1, 0, 3, 1, 10, 20, 30};
    Bytes shown = fli_frame({fli_chunk(FLI_CHUNK_COLOURS, colours), dot_chunk(5, 77)});
    uint16_t file = open_file(file_header() + fli_frame({}) + shown);

    pc_record(true);
    EXPECT_EQ(fli_display_frame(file), FLI_OK);
    EXPECT_EQ(std::count_if(pc_events().begin(), pc_events().end(), [](const PcEvent& e) { return e.kind != PcEvent::INTERRUPT; }),
              0);  // an empty frame waits for nothing

    pc_retrace_after(2);
    pc_record(true);
    EXPECT_EQ(fli_display_frame(file), FLI_OK);
    EXPECT_EQ(pc_video_memory()[5 * 320], 77);
    EXPECT_EQ(pc_dac(3).red, 10);
    EXPECT_EQ(pc_dac(3).blue, 30);
    EXPECT_EQ(default_colour_map[9], 10);
    auto port_reads = std::count_if(pc_events().begin(), pc_events().end(),
                                    [](const PcEvent& e) { return e.kind == PcEvent::PORT_IN && e.number == 0x3DA; });
    EXPECT_EQ(port_reads, 3);
    file_close(file);
    std::copy(saved_map.begin(), saved_map.end(), default_colour_map);
}

}  // namespace
