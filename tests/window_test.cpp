// The PC's monitor for real: a window under Xvfb, and the unseen display of SDL's dummy
// driver with keys on standard input.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "child.h"
#include "x_display.h"

namespace {
const std::string PROBE = std::string(TEST_HELPERS_DIR) + "/pc_probe";

TEST(Headless, KeysArriveFromStandardInputOneBytePerKey) {
    CommandResult r = run({.command = {PROBE, "keys", "5"}, .environment = HEADLESS, .input = "q1 \n\033"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "1071\n0231\n3920\n1C0A\n011B\n");
}

TEST(Headless, OffscreenDriverTakesMode13hToo) {
    CommandResult r = run({.command = {PROBE, "keys", "1"}, .environment = {"SDL_VIDEODRIVER=offscreen"}, .input = "x"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "2D78\n");
}

TEST(Headless, WithoutAnyDisplayMode13hDoesNotTake) {
    CommandResult r = run({.command = {PROBE, "keys", "1"}, .environment = NO_DISPLAY, .input = "x"});
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_EQ(r.output, "mode 13h did not take, mode 03\n");
}

TEST(Headless, CtrlCStopsAWaitForAKeyAtOnce) {
    // Standard input is a pipe that stays open and never brings a key.
    Child probe({.command = {PROBE, "keys", "1"}, .environment = HEADLESS, .input_stays_open = true});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(probe.send_signal(SIGINT));
    EXPECT_EQ(probe.wait(5), 130) << probe.output();
}

TEST(Window, Mode13hShowsVideoMemoryThroughTheDacAtFourToThree) {
    if (!have_program("Xvfb") || !have_program("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    XDisplay x;
    ASSERT_TRUE(x.running());
    Child probe({.command = {PROBE, "show"}, .environment = x.environment()});
    ASSERT_TRUE(probe.wait_for_output("\n", 10));
    EXPECT_EQ(probe.output(), "shown\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));

    Image image;
    ASSERT_TRUE(x.screenshot(&image));
    Box p = lit_box(image);
    int width = p.width(), height = p.height();
    ASSERT_GT(width, 320);
    EXPECT_NEAR(double(width) / height, 4.0 / 3.0, 0.01);
    auto at = [&](double vga_x, double vga_y) {
        return image.at(p.left + int(vga_x * width / 320), p.top + int(vga_y * height / 200));
    };
    EXPECT_EQ(at(5, 5), 0x0000FFu);      // DAC entry 3: 0, 0, 63
    EXPECT_EQ(at(80, 100), 0xFF0000u);   // entry 1
    EXPECT_EQ(at(240, 100), 0x00FF00u);  // entry 2
    EXPECT_EQ(at(159.5, 150), 0xFF0000u);
    EXPECT_EQ(at(160.5, 150), 0x00FF00u);

    ASSERT_TRUE(x.has_window("VGA"));
    ASSERT_TRUE(x.send_key("VGA", "q"));
    ASSERT_TRUE(probe.wait_for_output("text mode\n", 10));
    EXPECT_EQ(probe.output(), "shown\nkey 1071\ntext mode\n");
    EXPECT_FALSE(x.has_window("VGA"));
    EXPECT_EQ(probe.wait(10), 0);
}
}  // namespace
