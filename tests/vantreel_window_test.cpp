// The directory player in a real window under Xvfb: each file's picture appears in turn,
// and a key sent to the window ends the player after the file that is playing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "files.h"
#include "fli_build.h"
#include "x_display.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Colour {
    uint8_t index, red, green, blue;  // 6-bit levels
};

// A picture of two colours, split down the middle or across it, shown by the first frame;
// the frames after it and the ring frame change nothing.
Bytes two_colour_file(Colour first, Colour second, bool split_down, int16_t frame_count, uint16_t speed) {
    Bytes colours{2, 0,  // two packets of one entry each, the second's skip counted from the first
                  first.index, 1, first.red, first.green, first.blue,
                  static_cast<uint8_t>(second.index - first.index - 1), 1, second.red, second.green, second.blue};
    Bytes runs;
    for (int y = 0; y < 200; ++y) {
        if (split_down) {
            runs = runs + Bytes{4, 127, first.index, 33, first.index, 127, second.index, 33, second.index};
        } else {
            uint8_t c = y < 100 ? first.index : second.index;
            runs = runs + Bytes{3, 127, c, 127, c, 66, c};
        }
    }
    std::vector<Bytes> frames = {fli_frame({fli_chunk(FLI_CHUNK_COLOURS, colours), fli_chunk(FLI_CHUNK_BYTE_RUN, runs)})};
    for (int i = 1; i <= frame_count; ++i) frames.push_back(fli_frame({}));
    return fli_file(frame_count, frames, speed);
}

// A screen position's colour, the position given in VGA pixels.
struct Probe {
    double x, y;
    uint32_t rgb;
};
struct Animation {
    std::string name;
    Bytes contents;
    std::vector<Probe> probes;
};

const Colour RED{1, 63, 0, 0}, BLUE{2, 0, 0, 63}, GREEN{3, 0, 63, 0}, YELLOW{4, 63, 63, 0};
constexpr int16_t FRAMES = 7;
constexpr uint16_t SPEED = 30;  // about 0.42 s a frame, 2.5 s a file

std::vector<Animation> animations() {
    return {
        {"sides.fli", two_colour_file(RED, BLUE, true, FRAMES, SPEED),
         {{5, 5, 0xFF0000}, {80, 100, 0xFF0000}, {159.5, 150, 0xFF0000}, {160.5, 150, 0x0000FF}, {314, 195, 0x0000FF}}},
        {"halves.fli", two_colour_file(GREEN, YELLOW, false, FRAMES, SPEED),
         {{5, 5, 0x00FF00}, {160, 99.5, 0x00FF00}, {160, 100.5, 0xFFFF00}, {314, 195, 0xFFFF00}}},
    };
}

bool shows(const Image& image, const Animation& animation) {
    Box p = lit_box(image);
    if (p.width() <= 320) return false;
    for (const Probe& probe : animation.probes) {
        int x = p.left + int(probe.x * p.width() / 320), y = p.top + int(probe.y * p.height() / 200);
        if (image.at(x, y) != probe.rgb) return false;
    }
    return true;
}

// Takes screenshots until one shows `animation` or the player has ended.
bool wait_until_shown(const XDisplay& x, Child& player, const Animation& animation, Image* image) {
    auto give_up = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < give_up && player.wait(0) < 0) {
        if (x.screenshot(image) && shows(*image, animation)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class VantreelWindow : public ::testing::Test {
protected:
    TempFolder folder;
    std::vector<Animation> in_order;  // as the directory search finds them

    void SetUp() override {
        if (!have_program("Xvfb") || !have_program("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
        std::vector<Animation> all = animations();
        for (const auto& a : all) write_file(folder / a.name, a.contents);
        for (const auto& name : fli_files_in_name_order(folder.path))
            for (const auto& a : all)
                if (a.name == name) in_order.push_back(a);
        ASSERT_EQ(in_order.size(), 2u);
    }
};

TEST_F(VantreelWindow, ShowsEachFileInTurnAtFourToThreeAndClosesTheWindow) {
    XDisplay x;
    ASSERT_TRUE(x.running());
    Child player({.command = {VANTREEL_PATH}, .environment = x.environment(), .folder = folder.path});
    for (const auto& animation : in_order) {
        SCOPED_TRACE(animation.name);
        Image image;
        ASSERT_TRUE(wait_until_shown(x, player, animation, &image));
        Box p = lit_box(image);
        EXPECT_NEAR(double(p.width()) / p.height(), 4.0 / 3.0, 0.01);
    }
    EXPECT_EQ(player.wait(20), 0);
    EXPECT_EQ(player.output(), "");
    EXPECT_FALSE(x.has_window("vantreel"));
}

TEST_F(VantreelWindow, AKeyDuringTheFirstFileEndsThePlayerAfterIt) {
    XDisplay x;
    ASSERT_TRUE(x.running());
    Child player({.command = {VANTREEL_PATH}, .environment = x.environment(), .folder = folder.path});
    Image image;
    ASSERT_TRUE(wait_until_shown(x, player, in_order[0], &image));
    ASSERT_TRUE(x.send_key("vantreel", "q"));
    // The second file would show for well over a second; it never does.
    bool second_shown = false;
    while (player.wait(0) < 0 && !second_shown)
        second_shown = x.screenshot(&image) && shows(image, in_order[1]);
    EXPECT_FALSE(second_shown);
    EXPECT_EQ(player.wait(20), 0);
    EXPECT_EQ(player.output(), "");
    EXPECT_FALSE(x.has_window("vantreel"));
}

// Closing the window before the last file has ended is a stop: not every file played.
TEST_F(VantreelWindow, AClosedWindowStopsThePlayerWithAStopsStatus) {
    XDisplay x;
    ASSERT_TRUE(x.running());
    Child player({.command = {VANTREEL_PATH}, .environment = x.environment(), .folder = folder.path});
    Image image;
    ASSERT_TRUE(wait_until_shown(x, player, in_order[0], &image));
    ASSERT_TRUE(x.close_window("vantreel"));
    EXPECT_EQ(player.wait(5), 130);
    EXPECT_EQ(player.output(), "");
}

// An FLC is shown at its own size in the smallest mode that holds it, in the middle of the
// mode, and the window shows the mode at 4:3.
struct FlcShown {
    std::string name;
    uint16_t width, height;            // of the picture
    uint16_t mode_width, mode_height;  // of the mode that shows it
    uint8_t left, right;               // colour entries of its two halves, side by side
};

Bytes two_sided_flc(const FlcShown& shown) {
    Bytes levels(768, 0);
    const uint8_t rgb[][3] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 0}};
    for (int i = 0; i < 5; ++i)
        for (int c = 0; c < 3; ++c) levels[static_cast<size_t>(3 * i + c)] = rgb[i][c];
    Bytes picture;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) picture.push_back(x < shown.width / 2 ? shown.left : shown.right);
    std::vector<Bytes> frames = {fli_frame({fli_chunk(FLC_CHUNK_COLOURS_256, whole_colour_map(levels)),
                                            fli_chunk(FLI_CHUNK_BYTE_RUN, flc_byte_run(picture, shown.width, shown.height))})};
    for (int i = 1; i < FRAMES; ++i) frames.push_back(fli_frame({}));
    FlcLayout layout;
    layout.width = shown.width;
    layout.height = shown.height;
    layout.milliseconds = 300;
    return flc_file(FRAMES, frames, layout);
}

TEST(VantreelWindowFlc, ShowsEachAtItsSizeInTheMiddleOfItsModeAtFourToThree) {
    if (!have_program("Xvfb") || !have_program("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    const FlcShown files[] = {
        {"a.flc", 640, 480, 640, 480, 1, 2},  // red and blue
        {"b.flc", 400, 300, 640, 400, 3, 4},  // green and yellow
        {"c.flc", 200, 100, 320, 200, 1, 3},  // red and green, in mode 13h
    };
    const uint32_t RGB[] = {0x000000, 0xFF0000, 0x0000FF, 0x00FF00, 0xFFFF00};
    TempFolder folder;
    for (const FlcShown& f : files) write_file(folder / f.name, two_sided_flc(f));
    XDisplay x;
    ASSERT_TRUE(x.running());
    Child player({.command = {VANTREEL_PATH}, .environment = x.environment(), .folder = folder.path});
    for (const FlcShown& f : files) {
        SCOPED_TRACE(f.name);
        // The window's 4:3 place for the mode, and the picture's place in it.
        auto shows = [&](const Image& image, Box* lit) {
            WindowPlace window;
            if (!x.window_place("vantreel", &window)) return false;
            double place_w = std::min<double>(window.width, window.height * 4.0 / 3);
            double place_h = place_w * 3 / 4;
            double expected_w = place_w * f.width / f.mode_width, expected_h = place_h * f.height / f.mode_height;
            *lit = lit_box(image);
            if (std::abs(lit->width() - expected_w) > 3 || std::abs(lit->height() - expected_h) > 3) return false;
            double centre_x = window.x + window.width / 2.0, centre_y = window.y + window.height / 2.0;
            if (std::abs((lit->left + lit->right) / 2.0 - centre_x) > 3 || std::abs((lit->top + lit->bottom) / 2.0 - centre_y) > 3)
                return false;
            int middle = (lit->top + lit->bottom) / 2;
            return image.at(lit->left + lit->width() / 4, middle) == RGB[f.left] &&
                   image.at(lit->right - lit->width() / 4, middle) == RGB[f.right];
        };
        Image image;
        Box lit;
        bool shown = false;
        auto give_up = Clock::now() + std::chrono::seconds(20);
        while (!shown && Clock::now() < give_up && player.wait(0) < 0) {
            shown = x.screenshot(&image) && shows(image, &lit);
            if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(shown) << "lit " << lit.width() << "x" << lit.height() << " at " << lit.left << "," << lit.top;
    }
    EXPECT_EQ(player.wait(20), 0);
    EXPECT_EQ(player.output(), "");
}

}  // namespace
