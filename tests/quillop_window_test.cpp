// The converter in a real window under Xvfb: the conversion shows, the result plays in a
// loop until a key, and a stop while converting leaves no output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fliwrite/writer.h"
#include "pc/testing.h"
#include "child.h"
#include "files.h"
#include "x_display.h"

namespace {

const std::string QUILLOP = QUILLOP_PATH;
constexpr int FRAMES = 120;
constexpr uint32_t BLACK = 0x000000, RED = 0xFF0000, WHITE = 0xFFFFFF;

// Frame k is red with a white band from column 2k to 2k + 7, so a screenshot tells which
// frame it shows. At speed 1 a frame follows each refresh: a pass, like the conversion,
// takes about 1.7 s at 70 Hz, longer on a busy X server.
void write_input(const std::string& path) {
    pc_reset();
    Screen* current = screen_alloc_full();
    Screen* previous = screen_alloc_full();
    ASSERT_TRUE(current && previous);
    std::fill_n(current->colour_map, 768, 0);
    current->colour_map[3] = 63;
    std::fill_n(current->colour_map + 6, 3, 63);
    FliHeader header;
    FliError handle = fli_create(path.c_str(), &header, 1);
    ASSERT_GT(handle, 0);
    for (int k = 0; k < FRAMES; ++k) {
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) current->pixels[y * 320 + x] = x >= 2 * k && x < 2 * k + 8 ? 2 : 1;
        ASSERT_EQ(fli_next_frame(static_cast<uint16_t>(handle), &header, current, previous), FLI_OK);
        screen_copy(current, previous);
    }
    ASSERT_EQ(fli_finish(static_cast<uint16_t>(handle), &header, current, previous), FLI_OK);
    file_close(static_cast<uint16_t>(handle));
    screen_free(current);
    screen_free(previous);
}

// The header's flags: 0 while the converter writes the file, 3 once it is finished, -1
// before it exists.
int output_flags(const std::string& path) {
    Bytes header = read_file(path);
    return header.size() < 16 ? -1 : header[14] | header[15] << 8;
}

// The 320x200 picture in a screenshot. Its top row is blanked, so the bottom and the width
// place it.
struct ShownPicture {
    const Image& image;
    int left = 0, bottom = 0, width = 0, height = 0;
    explicit ShownPicture(const Image& i) : image(i) {
        int right = -1;
        left = i.width;
        for (int y = 0; y < i.height; ++y)
            for (int x = 0; x < i.width; ++x)
                if (i.at(x, y) != BLACK) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
        width = right - left + 1;
        height = width * 3 / 4;
    }
    uint32_t at(int vga_x, int vga_y) const {
        int top = bottom + 1 - height;
        return image.at(left + (2 * vga_x + 1) * width / 640, top + (2 * vga_y + 1) * height / 400);
    }
    // Even rows black, odd rows red with one white band: its first column, or -1.
    int band() const {
        if (width < 320) return -1;
        int first = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                uint32_t c = at(x, y);
                if (y % 2 == 0 ? c != BLACK : c != RED && c != WHITE) return -1;
                if (y == 101 && c == WHITE && first < 0) first = x;
            }
        return first;
    }
};

int shown_band(const XDisplay& x) {
    Image image;
    if (!x.screenshot(&image)) return -1;
    return ShownPicture(image).band();
}

class QuillopWindow : public ::testing::Test {
protected:
    TempFolder folder;
    std::string input = folder / "bands.fli";
    std::string output = folder / "out.fli";

    void SetUp() override {
        if (!have_program("Xvfb") || !have_program("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
        write_input(input);
    }
};

TEST_F(QuillopWindow, ConversionShowsThenTheResultLoopsUntilAKey) {
    XDisplay x;
    ASSERT_TRUE(x.running());
    // The input comes through a pipe, half of it at first, so that the conversion is surely
    // still going on while the screenshots are taken.
    signal(SIGPIPE, SIG_IGN);
    Bytes bytes = read_file(input);
    std::string slow = folder / "slow.fli";
    ASSERT_EQ(mkfifo(slow.c_str(), 0600), 0);
    Child quillop({.command = {QUILLOP, slow, output}, .environment = x.environment()});
    int pipe = open_pipe_for_writing(slow);
    ASSERT_GE(pipe, 0);
    size_t half = bytes.size() / 2;
    ASSERT_EQ(write(pipe, bytes.data(), half), static_cast<ssize_t>(half));
    ASSERT_TRUE(within(10, [&] { return x.has_window("quillop") && output_flags(unfinished_file(output)) == 0; }));

    // A window just mapped may not show its first picture yet.
    int converting = -1;
    EXPECT_TRUE(within(10, [&] { return (converting = shown_band(x)) >= 0; }))
        << "black even rows over the input's odd rows while converting";
    EXPECT_EQ(output_flags(unfinished_file(output)), 0) << "the conversion is waiting for the rest of its input";
    EXPECT_FALSE(std::filesystem::exists(output)) << "only a complete output takes its name";
    ASSERT_EQ(write(pipe, bytes.data() + half, bytes.size() - half), static_cast<ssize_t>(bytes.size() - half));
    close(pipe);

    ASSERT_TRUE(within(10, [&] { return output_flags(output) == 3; }));
    // Bands move right frame by frame; one moving left again is the next pass.
    std::vector<int> bands;
    bool looped = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !looped && std::chrono::steady_clock::now() < until;) {
        bands.push_back(shown_band(x));
        ASSERT_GE(bands.back(), 0) << "screenshot " << bands.size() << " during playback";
        looped = bands.size() > 2 && bands.back() < bands[bands.size() - 2];
    }
    EXPECT_TRUE(looped);
    EXPECT_EQ(quillop.wait(0), -1) << "still playing";

    ASSERT_TRUE(x.send_key("quillop", "q"));
    EXPECT_EQ(quillop.wait(5), 0);
    EXPECT_FALSE(x.has_window("quillop")) << "the mode is set back";
    EXPECT_EQ(output_flags(output), 3);
}

// Closing the window once the output is finished only ends the show.
TEST_F(QuillopWindow, AClosedWindowEndsThePlaybackOfTheFinishedOutput) {
    XDisplay x;
    ASSERT_TRUE(x.running());
    Child quillop({.command = {QUILLOP, input, output}, .environment = x.environment()});
    ASSERT_TRUE(within(20, [&] { return x.has_window("quillop") && output_flags(output) == 3; }));
    ASSERT_TRUE(x.close_window("quillop"));
    EXPECT_EQ(quillop.wait(5), 0);
    EXPECT_EQ(output_flags(output), 3);
}

TEST_F(QuillopWindow, AStopWhileConvertingLeavesNoOutput) {
    struct Stop {
        const char* name;
        std::function<bool(XDisplay&, Child&)> act;
        int status;
    };
    const Stop stops[] = {
        {"Ctrl+C in the window", [](XDisplay& x, Child&) { return x.send_key("quillop", "ctrl+c"); }, 130},
        {"SIGTERM", [](XDisplay&, Child& quillop) { return quillop.send_signal(SIGTERM); }, 128 + SIGTERM},
        {"closed window", [](XDisplay& x, Child&) { return x.close_window("quillop"); }, 130},
        {"window destroyed", [](XDisplay& x, Child&) { return x.destroy_window("quillop"); }, 130},
        {"connection killed", [](XDisplay& x, Child&) { return x.kill_client("quillop"); }, 130},
        {"server ended", [](XDisplay& x, Child&) { x.end_server(); return true; }, 130},
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.name);
        std::filesystem::remove(output);
        XDisplay x;
        ASSERT_TRUE(x.running());
        Child quillop({.command = {QUILLOP, input, output}, .environment = x.environment()});
        ASSERT_TRUE(within(10, [&] { return x.has_window("quillop") && output_flags(unfinished_file(output)) == 0; }));
        ASSERT_TRUE(stop.act(x, quillop));
        EXPECT_EQ(quillop.wait(5), stop.status);
        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_EQ(unfinished_file(output), "");
        EXPECT_FALSE(x.has_window("quillop"));
    }
}

}  // namespace
