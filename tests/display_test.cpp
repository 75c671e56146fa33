/*
 * Checks how fli_prepare_display picks a video mode, centres the picture in it and sets up the
 * shared display_screen, on a simulated PC. A test builds a header, prepares the display, then
 * reads back the mode, the DAC width and the fields of display_screen. Some also paint a whole
 * frame through the real decoder and search the mode's memory for the rectangle it filled. The
 * mode, the event log and display_screen are global, so each test starts from a reset machine in
 * mode 13h.
 */
#include "fli/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fli/decode_flc.h"
#include "fli_build.h"
#include "pc/interrupts.h"
#include "pc/testing.h"
#include "services/bios.h"

namespace {

// Must not be 0, because painted() takes 0 for untouched memory.
constexpr uint8_t PAINT = 7;

FliHeader header_of(uint16_t magic, uint16_t width, uint16_t height) {
    FliHeader header{};
    header.magic = magic;
    header.width = width;
    header.height = height;
    header.depth = 8;
    return header;
}
FliHeader flc(uint16_t width, uint16_t height) { return header_of(FLC_MAGIC, width, height); }
const FliHeader FLI = header_of(FLI_MAGIC, 640, 480);  // its width and height are not read

// Asks the video BIOS for the bits per colour component, which come back in BH, the high byte of
// BX.
uint8_t dac_width() {
    RegisterBlock r{};
    r.ax = VBE_DAC_WIDTH;
    r.bx = 1;  // ask
    system_call(INT_VIDEO, &r, &r);
    return static_cast<uint8_t>(r.bx >> 8);
}

// Counts the mode changes in the recorded events. A VBE call is known by the whole of AX, the
// older BIOS call by AH alone, since its AL carries the mode number.
size_t mode_sets() {
    return static_cast<size_t>(std::count_if(pc_events().begin(), pc_events().end(), [](const PcEvent& e) {
        return e.kind == PcEvent::INTERRUPT && e.number == INT_VIDEO &&
               (e.registers.ax == VBE_SET_MODE || e.registers.ax >> 8 == VIDEO_SET_MODE);
    }));
}

// The whole picture painted through the display screen, as a frame's raw copy paints it.
void paint_display() {
    // One raw chunk must hold exactly pixel_count bytes. The header's size covers itself and the
    // chunk, but the decoder gets the header apart, so the length passed to it is the chunk's
    // alone.
    Bytes frame = fli_chunk(FLI_CHUNK_RAW_COPY, Bytes(display_screen.pixel_count, PAINT));
    FliFrameHeader header{};
    header.size = static_cast<uint32_t>(FLI_FRAME_HEADER_BYTES + frame.size());
    header.chunk_count = 1;
    decode_flc_frame(&display_screen, &header, frame.data(), static_cast<uint32_t>(frame.size()), 1);
}

// Where the painted pixels of a mode's memory lie: the rectangle they fill, if they fill one.
struct Painted {
    uint32_t left, top, width, height;
    bool operator==(const Painted&) const = default;
};
// Grows a bounding box around the painted pixels and returns an empty Painted if there are none,
// if another colour turns up, or if the box has holes. Pixels at (0,0) and (1,1) alone give a
// count of 2 against a box of 4, so they are no rectangle.
Painted painted(const uint8_t* memory, uint32_t mode_width, uint32_t mode_height) {
    uint32_t left = mode_width, top = mode_height, right = 0, bottom = 0, count = 0;
    for (uint32_t y = 0; y < mode_height; ++y)
        for (uint32_t x = 0; x < mode_width; ++x) {
            uint8_t v = memory[y * mode_width + x];
            if (v == 0) continue;
            if (v != PAINT) return {};
            left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
            ++count;
        }
    if (count == 0 || count != (right - left + 1) * (bottom - top + 1)) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

class DisplayTest : public ::testing::Test {
protected:
    Screen mode_13h_display{};

    void SetUp() override {
        pc_reset();
        set_video_mode(VIDEO_MODE_320X200X256);  // as a program does before it plays
        // Copied before a test prepares anything, so that later checks can tell whether the
        // display came back to the same pixels.
        mode_13h_display = display_screen;
    }
    // The display goes back to the FLI's, for the tests after.
    void TearDown() override { fli_prepare_display(&FLI); }
};

TEST_F(DisplayTest, AnFlcIsShownCentredInTheSmallestModeThatHoldsIt) {
    struct Case {
        uint16_t width, height;
        uint16_t mode, mode_width, mode_height;
    };
    // The sizes sit on both sides of each limit: 320x200 still fits mode 13h, 320x201 needs the
    // 240-line mode and 321x200 the 640-wide one. 1025x1 shows that one side alone can force a
    // larger mode.
    const Case cases[] = {
        {320, 200, VIDEO_MODE_320X200X256, 320, 200}, {101, 51, VIDEO_MODE_320X200X256, 320, 200},
        {320, 201, 0x120, 320, 240},                   {321, 200, 0x100, 640, 400},
        {640, 400, 0x100, 640, 400},                   {640, 401, 0x101, 640, 480},
        {641, 480, 0x103, 800, 600},                   {1024, 768, 0x105, 1024, 768},
        {1025, 1, 0x107, 1280, 1024},                  {1280, 1024, 0x107, 1280, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Each case starts from mode 13h again, or the mode left by the case before could hide a
        // missing mode set.
        pc_reset();
        set_video_mode(VIDEO_MODE_320X200X256);
        FliHeader header = flc(c.width, c.height);
        ASSERT_EQ(fli_prepare_display(&header), FLI_OK);
        EXPECT_EQ(current_display_mode(), c.mode);
        EXPECT_EQ(dac_width(), 8);
        const uint8_t* memory = c.mode == VIDEO_MODE_320X200X256 ? pc_video_memory() : pc_frame_buffer();
        // Division rounds down, so an odd spare pixel falls to the right or bottom: 101x51 in
        // 320x200 gives left 109 and top 74.
        uint32_t left = (c.mode_width - c.width) / 2, top = (c.mode_height - c.height) / 2;
        EXPECT_EQ(display_screen.width, c.width);
        EXPECT_EQ(display_screen.height, c.height);
        // Rows are a mode's width apart, not a picture's, at one byte per pixel.
        EXPECT_EQ(display_screen.bytes_per_row, c.mode_width);
        EXPECT_EQ(display_screen.pixel_count, uint32_t{c.width} * c.height);
        EXPECT_EQ(display_screen.pixels, memory + top * c.mode_width + left);
        EXPECT_EQ(display_screen.pixel_block, nullptr);
        paint_display();
        EXPECT_EQ(painted(memory, c.mode_width, c.mode_height), (Painted{left, top, c.width, c.height}));
    }
}

TEST_F(DisplayTest, AnFlcsColourMapHoldsTheDefaultColoursInEightBits) {
    FliHeader header = flc(640, 480);
    ASSERT_EQ(fli_prepare_display(&header), FLI_OK);
    ASSERT_NE(display_screen.colour_map, default_colour_map);
    for (int entry : {16, 255}) {
        for (int c = 0; c < 3; ++c) {
            uint8_t six = default_colour_map[3 * entry + c];
            // Six bits become eight by repeating the top two at the bottom, so that full
            // brightness stays full: 63 gives 252 | 3 = 255, and 32 gives 130.
            EXPECT_EQ(display_screen.colour_map[3 * entry + c], static_cast<uint8_t>(six << 2 | six >> 4));
        }
    }
}

TEST_F(DisplayTest, APictureNoModeHoldsIsRefused) {
    // One column too wide, one row too tall, and the largest size the header's 16-bit fields can
    // express.
    for (auto [width, height] : {std::pair<uint16_t, uint16_t>{1281, 10}, {10, 1025}, {65535, 65535}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        FliHeader header = flc(width, height);
        pc_record(true);
        EXPECT_EQ(fli_prepare_display(&header), FLI_ERR_TOO_LARGE);
        // Refusal has to come before any mode change, so the program's mode and display_screen
        // stay as they were.
        EXPECT_EQ(mode_sets(), 0u);
        EXPECT_EQ(current_display_mode(), VIDEO_MODE_320X200X256);
        EXPECT_EQ(display_screen.pixels, mode_13h_display.pixels);
        EXPECT_EQ(display_screen.width, FLI_WIDTH);
    }
    EXPECT_STREQ(fli_error_text(FLI_ERR_TOO_LARGE), "Too large for any display mode");
}

TEST_F(DisplayTest, AnFliAfterAnFlcIsShownInMode13hOnItsOwnDisplayScreen) {
    pc_record(true);
    ASSERT_EQ(fli_prepare_display(&FLI), FLI_OK);
    EXPECT_EQ(mode_sets(), 0u);  // the program's mode 13h, as it set it

    FliHeader header = flc(640, 480);
    ASSERT_EQ(fli_prepare_display(&header), FLI_OK);
    ASSERT_EQ(fli_prepare_display(&FLI), FLI_OK);
    EXPECT_EQ(current_display_mode(), VIDEO_MODE_320X200X256);
    EXPECT_EQ(dac_width(), 6);
    EXPECT_EQ(display_screen.pixels, mode_13h_display.pixels);
    EXPECT_EQ(display_screen.colour_map, default_colour_map);
    EXPECT_TRUE(screen_has_size(&display_screen, FLI_WIDTH, FLI_HEIGHT));
}

TEST_F(DisplayTest, TheModeIsSetOnlyWhenTheDisplayIsNotYetSetUpForSuchAPicture) {
    struct Step {
        const char* name;
        uint16_t width, height;
        bool other_mode_meanwhile;  // a program sets text mode between two files
        size_t mode_sets;
    };
    // The order matters, as each step starts from the display the last one left. Going from 640 to
    // 600 wide keeps mode 0x101 but leaves 20 old columns on either side, which only a new mode
    // set clears.
    const Step steps[] = {
        {"a first FLC", 640, 480, false, 1},
        {"another of the same size keeps the picture", 640, 480, false, 0},
        {"one of another size in the same mode clears the old margins", 600, 480, false, 1},
        {"one after another mode was set", 600, 480, true, 1},
        {"a small one after a large one", 100, 100, false, 1},
        {"a small one after another mode was set", 100, 100, true, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Done before recording starts, so this change is not counted among the display's own.
        if (step.other_mode_meanwhile) set_video_mode(TEXT_MODE);
        FliHeader header = flc(step.width, step.height);
        pc_record(true);
        ASSERT_EQ(fli_prepare_display(&header), FLI_OK);
        EXPECT_EQ(mode_sets(), step.mode_sets);
        EXPECT_EQ(dac_width(), 8);
        bool vesa = step.width > FLI_WIDTH;
        EXPECT_EQ(current_display_mode(), vesa ? 0x101 : VIDEO_MODE_320X200X256);
        paint_display();
        const uint8_t* memory = vesa ? pc_frame_buffer() : pc_video_memory();
        // Leftovers of a wider picture would show here as a width of 640 instead of 600.
        EXPECT_EQ(painted(memory, vesa ? 640 : 320, vesa ? 480 : 200).width, step.width);
    }
}

}  // namespace
