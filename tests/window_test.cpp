// The PC's monitor for real: a window under Xvfb, and the unseen display of SDL's dummy
// driver with keys on standard input.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "files.h"
#include "x_display.h"

namespace {
using Clock = std::chrono::steady_clock;
const std::string PROBE = std::string(TEST_HELPERS_DIR) + "/pc_probe";
const std::string QUILLOP = QUILLOP_PATH;

// Keys typed at the X server itself, through its test extension, so that they can be timed
// from the moment the server has them. libXtst is loaded at run time, as no test links it,
// and libX11 beside it; the little of them used is declared here.
class Typist {
public:
    explicit Typist(const XDisplay& x) {
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11_ || !xtst_) return;
        auto open_display = reinterpret_cast<void* (*)(const char*)>(dlsym(x11_, "XOpenDisplay"));
        string_to_keysym_ = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(x11_, "XStringToKeysym"));
        keysym_to_keycode_ = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x11_, "XKeysymToKeycode"));
        sync_ = reinterpret_cast<int (*)(void*, int)>(dlsym(x11_, "XSync"));
        fake_key_ = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst_, "XTestFakeKeyEvent"));
        std::string name = x.environment().front().substr(std::string("DISPLAY=").size());
        if (open_display && string_to_keysym_ && keysym_to_keycode_ && sync_ && fake_key_)
            display_ = open_display(name.c_str());
    }
    ~Typist() {
        if (display_) reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XCloseDisplay"))(display_);
    }
    bool ready() const { return display_ != nullptr; }
    // Presses the keys in turn and lets them go in reverse, as "ctrl+c" is typed.
    void type(const std::vector<const char*>& keys) {
        for (const char* key : keys) fake_key_(display_, keycode(key), 1, 0);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) fake_key_(display_, keycode(*key), 0, 0);
        sync_(display_, 0);
    }

private:
    unsigned keycode(const char* key) { return keysym_to_keycode_(display_, string_to_keysym_(key)); }
    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    void* display_ = nullptr;
    unsigned long (*string_to_keysym_)(const char*) = nullptr;
    unsigned char (*keysym_to_keycode_)(void*, unsigned long) = nullptr;
    int (*sync_)(void*, int) = nullptr;
    int (*fake_key_)(void*, unsigned, int, unsigned long) = nullptr;
};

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
    EXPECT_EQ(r.output, "pc_probe: no display for a window; to run without one, set SDL_VIDEODRIVER=dummy and give keys on standard input\nmode 13h did not take, mode 03\n");
}

TEST(Headless, CtrlCStopsAWaitForAKeyAtOnce) {
    // Standard input is a pipe that stays open and never brings a key.
    Child probe({.command = {PROBE, "keys", "1"}, .environment = HEADLESS, .input_stays_open = true});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(probe.send_signal(SIGINT));
    EXPECT_EQ(probe.wait(5), 130) << probe.output();
}

// The first window lies wholly on the screen, its frame too, at 4:3: whole multiples of the
// picture where they lose little, as large as fits otherwise.
TEST(Window, TheFirstWindowFitsTheScreenFrameAndAll) {
    if (!have_program("Xvfb") || !have_program("openbox")) GTEST_SKIP() << "needs Xvfb and openbox";
    struct Case {
        const char* screen;
        bool window_manager;
        int width;  // of the picture's place, or 0 when not a whole multiple
    };
    const Case cases[] = {
        {"800x600", true, 640}, {"1024x600", true, 640}, {"1280x1024", true, 960},
        {"1920x1080", true, 1280}, {"640x480", true, 0}, {"800x600", false, 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + (c.window_manager ? " with a window manager" : ""));
        XDisplay x(c.screen);
        ASSERT_TRUE(x.running());
        if (c.window_manager) {
            ASSERT_TRUE(x.start_window_manager());
        }
        Child probe({.command = {PROBE, "show"}, .environment = x.environment()});
        ASSERT_TRUE(probe.wait_for_output("shown\n", 10));
        WindowPlace place;
        // The window manager may take a moment to move a window to where it was asked to be.
        int screen_width = std::atoi(c.screen), screen_height = std::atoi(std::strchr(c.screen, 'x') + 1);
        auto fits = [&] {
            return x.window_place("pc_probe", &place) && place.x - place.frame_left >= 0 && place.y - place.frame_top >= 0 &&
                   place.x + place.width + place.frame_right <= screen_width &&
                   place.y + place.height + place.frame_bottom <= screen_height;
        };
        EXPECT_TRUE(within(2, fits)) << place.width << "x" << place.height << "+" << place.x << "+" << place.y;
        if (c.window_manager) {
            EXPECT_GT(place.frame_top, 0);
        }
        EXPECT_NEAR(place.width * 3, place.height * 4, 4);
        if (c.width) {
            EXPECT_EQ(place.width, c.width);
        } else {
            EXPECT_GT(place.width, screen_width * 3 / 4);
        }
        ASSERT_TRUE(x.send_key("pc_probe", "q"));
        EXPECT_EQ(probe.wait(10), 0);
    }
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

    ASSERT_TRUE(x.has_window("pc_probe"));
    ASSERT_TRUE(x.send_key("pc_probe", "q"));
    ASSERT_TRUE(probe.wait_for_output("text mode\n", 10));
    EXPECT_EQ(probe.output(), "shown\nkey 1071\ntext mode\n");
    EXPECT_FALSE(x.has_window("pc_probe"));
    EXPECT_EQ(probe.wait(10), 0);
}

// With a window manager, as on a desktop: F11 and Alt+Enter take the window to the whole
// screen and back, the picture 4:3 and sharp with black bars beside it, and the program never
// sees those keys. The window bears the program's name.
TEST(Window, FullScreenAndBackKeepTheFourToThreePictureAndPassNoKey) {
    if (!have_program("Xvfb") || !have_program("xdotool") || !have_program("openbox"))
        GTEST_SKIP() << "needs Xvfb, xdotool and openbox";
    XDisplay x("1600x900");
    ASSERT_TRUE(x.running());
    ASSERT_TRUE(x.start_window_manager());
    Child probe({.command = {PROBE, "show"}, .environment = x.environment()});
    ASSERT_TRUE(probe.wait_for_output("shown\n", 20)) << probe.output();
    ASSERT_TRUE(within(10, [&] { return x.has_window("pc_probe"); }));
    CommandResult title = run({.command = {"xdotool", "getwindowname", std::to_string(x.find_window("pc_probe"))},
                               .environment = x.environment()});
    EXPECT_EQ(title.output, "pc_probe\n");

    // The picture as a screenshot finds it once the whole screen shows it; back in its window,
    // which the window manager frames, the window's own size.
    auto full_screen_picture = [&](Image* image) {
        return within(10, [&] { return x.screenshot(image) && lit_box(*image).height() == 900; });
    };
    auto window_size = [&] {
        std::string id = std::to_string(x.find_window("pc_probe"));
        std::string geometry = run({.command = {"xdotool", "getwindowgeometry", id}, .environment = x.environment()}).output;
        return geometry.substr(geometry.find("Geometry: ") + 10);
    };
    for (const char* key : {"F11", "alt+Return"}) {
        SCOPED_TRACE(key);
        Image image;
        ASSERT_TRUE(x.send_key("pc_probe", key));
        ASSERT_TRUE(full_screen_picture(&image)) << "the picture fills the screen's height";
        Box p = lit_box(image);
        EXPECT_EQ(p.width(), 1200);
        EXPECT_EQ(p.left, 200) << "black bars on both sides";
        EXPECT_EQ(image.at(p.left + 10, p.top + 10), 0x0000FFu);
        EXPECT_EQ(image.at(p.left + 599, p.top + 700), 0xFF0000u) << "sharp up to the middle";
        EXPECT_EQ(image.at(p.left + 600, p.top + 700), 0x00FF00u);
        ASSERT_TRUE(x.send_key("pc_probe", key));
        EXPECT_TRUE(within(10, [&] { return window_size() == "960x720\n"; })) << "back in its window";
    }
    ASSERT_TRUE(x.send_key("pc_probe", "q"));
    ASSERT_TRUE(probe.wait_for_output("text mode\n", 10));
    EXPECT_EQ(probe.output(), "shown\nkey 1071\ntext mode\n") << "the keys that toggle are not the program's";
}

// Keys and window events are taken at least every 50 ms, and the stop itself is quick: a key
// ends quillop's playback, and Ctrl+C the program, well within a tenth of a second. The bound
// asserted is generous, for a busy machine.
TEST(Window, AKeyOrCtrlCEndsQuillopsPlaybackAtOnce) {
    if (!have_program("Xvfb") || !have_program("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    struct Stop {
        std::vector<const char*> keys;
        int status;
    };
    const Stop stops[] = {{{"q"}, 0}, {{"Control_L", "c"}, 130}};
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.keys.back());
        XDisplay x;
        ASSERT_TRUE(x.running());
        Typist typist(x);
        ASSERT_TRUE(typist.ready());
        TempFolder folder;
        std::string output = folder / "out.fli";
        Child quillop({.command = {QUILLOP, std::string(SOURCE_DIR) + "/samples/sample.fli", output},
                       .environment = x.environment()});
        ASSERT_TRUE(within(20, [&] { return size_or_zero(output) > 0; }));  // converted: it plays
        // Focused, then some way into a frame's wait.
        std::string window = std::to_string(x.find_window("quillop"));
        ASSERT_EQ(run({.command = {"xdotool", "windowfocus", "--sync", window}, .environment = x.environment()}).status, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + std::rand() % 70));
        auto typed = Clock::now();
        typist.type(stop.keys);
        int status = quillop.wait(5);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - typed).count();
        EXPECT_EQ(status, stop.status);
        EXPECT_LT(ms, 300);
        std::printf("%s ended quillop %.1f ms after it was typed\n", stop.keys.back(), ms);
    }
}
}  // namespace
