// flimake run as the real program: PNG frames in, an FLI out that ffmpeg and vantreel play.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bytes.h"
#include "child.h"
#include "ffmpeg.h"
#include "files.h"
#include "fli_build.h"
#include "png_build.h"

namespace {

// The build passes in both paths as macros. These tests start the built programs and judge them by
// exit status, printed text and files, so nothing of flimake is linked in here.
const std::string FLIMAKE = FLIMAKE_PATH;
const std::string VANTREEL = VANTREEL_PATH;
// The one picture size an FLI has, 64000 pixels. In these tests, frames of any other size make an
// FLC or are refused.
constexpr size_t PIXELS = 320 * 200;
constexpr size_t RGB_BYTES = PIXELS * 3;
// Compared to the letter, after the problem's line for a wrong command and alone for --help, so a
// changed usage text in the program has to be changed here as well.
const std::string USAGE = "usage: flimake [--speed N | --fps F] [--dither] [--flc] OUT.FLI FRAME.png...\n";

// A 6-bit level as ffmpeg, and the VGA, show it.
uint8_t shown(uint8_t six) { return static_cast<uint8_t>(six << 2 | six >> 4); }

// 24-bit colours made of levels that 6 bits hold exactly, so that a picture of at most 256
// of them must come back unchanged.
uint8_t exact_level(size_t i) { return shown(static_cast<uint8_t>(i % 64)); }

// Cuts the picture into 16 by 8 cells of 20x25 pixels and numbers them row by row. Raising `k` by
// one adds 3 to each cell's number modulo 128: the top left cell is 0 for k = 0 and 3 for k = 1.
// Frames therefore differ while their levels stay on 6-bit steps, which the exact comparisons
// depend on.
Bytes truecolour_picture(int k) {
    Bytes rgb(RGB_BYTES);
    for (size_t i = 0; i < PIXELS; ++i) {
        size_t x = i % 320, y = i / 320;
        size_t colour = (x / 20 + y / 25 * 16 + static_cast<size_t>(k) * 3) % 128;  // 128 colours, moving
        rgb[3 * i] = exact_level(colour * 5);
        rgb[3 * i + 1] = exact_level(colour * 11 + 7);
        rgb[3 * i + 2] = exact_level(colour);
    }
    return rgb;
}

Png rgb_png(const Bytes& rgb) { return Png{320, 200, RGB, rgb, {}}; }

// The chunk types of each frame of an FLI file, in file order.
std::vector<std::vector<uint16_t>> chunk_types(const Bytes& file) {
    std::vector<std::vector<uint16_t>> frames;
    // Frames start after the 128-byte file header. At least 16 bytes must remain for a frame
    // header, so a short tail ends the walk instead of being read past.
    for (size_t at = 128; at + 16 <= file.size();) {
        uint32_t size = read_u32(&file[at]);
        std::vector<uint16_t> types;
        // A chunk opens with its 32-bit size, which counts its own header, and then its 16-bit
        // type. Adding the size therefore lands on the next chunk, and the walk ends when fewer
        // than 6 bytes of the frame are left.
        for (size_t chunk = at + 16; chunk + 6 <= at + size; chunk += read_u32(&file[chunk]))
            types.push_back(read_u16(&file[chunk + 4]));
        frames.push_back(types);
        // A size below the 16 header bytes cannot be a real frame, and a size of 0 would keep `at`
        // in place for good. The frame is recorded before the walk stops, so it still shows in the
        // count.
        if (size < 16) break;
        at += size;
    }
    return frames;
}

// Gives the average distance per level, not per pixel. `b` must be at least as long as `a`, and
// `a` must not be empty, or the division is 0 by 0. The subtraction is done in int, so 3 - 5 gives
// -2 and does not wrap.
double mean_difference(const Bytes& a, const Bytes& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
    return sum / static_cast<double>(a.size());
}

// The mean colour of each whole 8x8 block of a picture.
Bytes blocks(const Bytes& rgb, size_t width, size_t height) {
    // Pixels to the right of or below the last whole block are left out: 321x199 gives 40 by 24
    // blocks and ignores one column and seven rows. Both pictures in a comparison must have the
    // same size for their blocks to line up.
    Bytes means;
    for (size_t y = 0; y + 8 <= height; y += 8)
        for (size_t x = 0; x + 8 <= width; x += 8)
            for (size_t c = 0; c < 3; ++c) {
                int sum = 0;
                // `i` walks the block's 64 pixels, i / 8 being the row and i % 8 the column. The
                // sum is at most 64 * 255 = 16320, well within an int, and its mean fits a byte
                // again.
                for (size_t i = 0; i < 64; ++i) sum += rgb[3 * ((y + i / 8) * width + x + i % 8) + c];
                means.push_back(static_cast<uint8_t>(sum / 64));
            }
    return means;
}

// Frames for an FLC, of any size, in levels of all 8 bits. A paletted one: its pixels and its
// palette change with `k`.
Png paletted_png(uint16_t width, uint16_t height, int k) {
    // The pixels are one palette index each, and the palette is 256 entries of three levels. Both
    // start zeroed and are filled below.
    Png png{width, height, PALETTED, Bytes(size_t{width} * height), Bytes(768)};
    for (size_t i = 0; i < png.pixels.size(); ++i) {
        size_t x = i % width, y = i / width;
        // Just the rectangle of the left third and upper half depends on `k`, so most of a larger
        // picture stays the same between frames. In a picture less than 3 wide or 2 high the
        // rectangle is empty, and two frames then differ by their palettes alone.
        png.pixels[i] = static_cast<uint8_t>((x / 3 + y * 5 + (x < width / 3u && y < height / 2u ? k * 40 : 0)) % 256);
    }
    // The first 90 bytes, entries 0 to 29, move with `k`, and the cast wraps at 256. Entry 0 is 0,
    // 37, 74 for k = 0 and 101, 138, 175 for k = 1, so even a 1x1 picture of index 0 changes.
    for (size_t i = 0; i < 768; ++i) png.palette[i] = static_cast<uint8_t>(i * 37 + (i < 90 ? k * 101 : 0));
    return png;
}

// A truecolour one of 200 colours, the same for every `k`, moving with it.
Png few_colours_png(uint16_t width, uint16_t height, int k) {
    Png png{width, height, RGB, Bytes(size_t{width} * height * 3), {}};
    for (size_t i = 0; i < size_t{width} * height; ++i) {
        size_t x = i % width, y = i / width;
        // Cells are 7 by 5 pixels. `k` shifts the cell numbers by 3, and the remainder keeps them
        // below 200, within what one 256-entry palette holds.
        size_t colour = (x / 7 + y / 5 * 11 + static_cast<size_t>(k) * 3) % 200;
        // The factors 37, 91 and 13 are odd, so modulo 256 no two numbers below 200 share a level,
        // and the colours are all different. Number 0 gives 11, 3, 200; a red of 11 lies between
        // two 6-bit steps, so the picture comes back unchanged only if all 8 bits are kept.
        png.pixels[3 * i] = static_cast<uint8_t>(colour * 37 + 11);
        png.pixels[3 * i + 1] = static_cast<uint8_t>(colour * 91 + 3);
        png.pixels[3 * i + 2] = static_cast<uint8_t>(colour * 13 + 200);
    }
    return png;
}

// The picture as 24-bit colour, each level as it is.
Bytes rgb_of(const Png& png) {
    // Any kind other than RGB is taken as paletted, so a grey picture or one with alpha must not
    // be passed here: its palette is empty and the lookup would run past it.
    if (png.kind == RGB) return png.pixels;
    Bytes rgb;
    for (uint8_t index : png.pixels)
        for (size_t c = 0; c < 3; ++c) rgb.push_back(png.palette[3 * index + c]);
    return rgb;
}

// The fields of an FLC's header that flimake sets.
struct FlcHeader {
    // The defaulted comparison covers all the fields, so one EXPECT_EQ checks the whole header.
    uint16_t magic, frames, width, height;
    uint32_t milliseconds;
    bool operator==(const FlcHeader&) const = default;
};

FlcHeader flc_header_of(const Bytes& file) {
    // A file too short for a header gives all zeros. The headers the tests expect have a width of
    // at least 1, so this shows up as a mismatch and not as a read past the end.
    if (file.size() < 128) return {};
    return {read_u16(&file[4]), read_u16(&file[6]), read_u16(&file[8]), read_u16(&file[10]), read_u32(&file[16])};
}

// GoogleTest finds this by its argument's type, so it must stay in the same namespace as
// FlcHeader. A failed comparison then shows the fields by name instead of raw bytes.
void PrintTo(const FlcHeader& h, std::ostream* out) {
    *out << std::hex << h.magic << std::dec << ", " << h.frames << " frames of " << h.width << "x" << h.height << ", "
         << h.milliseconds << " ms";
}

// Between single quotes a shell takes every character as it is, except the single quote itself.
// Names passed here must therefore contain none.
std::string shell_word(const std::string& s) { return "'" + s + "'"; }

// GoogleTest builds a new fixture for each test, so each one starts with its own folder and
// nothing from another test can be in it. The helpers write frames there, run the program, and
// list what is left afterwards.
class Flimake : public ::testing::Test {
protected:
    // Must be declared before `output`, whose initialiser uses it: members are initialised in the
    // order of their declaration.
    TempFolder folder;
    std::string output = folder / "out.fli";

    // Frame paths of `pngs`, written into the folder as 0.png, 1.png, ...
    std::vector<std::string> write_frames(const std::vector<Png>& pngs) const {
        // Names count from 0.png on every call, so a second call in the same test writes over the
        // frames of the first. The loops that call this once per case rely on that.
        std::vector<std::string> paths;
        for (const Png& png : pngs) {
            paths.push_back(folder / (std::to_string(paths.size()) + ".png"));
            write_file(paths.back(), png_file(png));
        }
        return paths;
    }

    // With no display of any kind: the program needs none.
    static CommandResult run_flimake(const std::string& arguments, const std::string& before = "") {
        // `exec` puts the program in the shell's place, so the status is the program's own.
        // `before` runs in that same shell, which is why a limit set there with ulimit still holds
        // for the program.
        return run({.command = shell(before + "exec " + shell_word(FLIMAKE) + " " + arguments), .environment = NO_DISPLAY});
    }

    // Leaves the output in place. A later call with the same `output` replaces it, as the program
    // does with an existing animation, so a test that needs a fresh start removes the file itself.
    CommandResult make(const std::vector<std::string>& frames, const std::string& options = "") const {
        std::string arguments = options + " " + shell_word(output);
        for (const std::string& frame : frames) arguments += " " + shell_word(frame);
        return run_flimake(arguments);
    }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order, so without sorting two equal folders could
        // compare as different. Tests take this list before and after a run to find anything the
        // program left behind.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Checks the pixels as ffmpeg decodes them and then the chunks that carry them, so that an
// animation which looks right but repeats an unchanged palette fails too.
TEST_F(Flimake, PalettedFramesKeepTheirPalettesAndPixels) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg";
    std::vector<Png> pngs;
    for (int k = 0; k < 3; ++k) {
        Png png{320, 200, PALETTED, Bytes(PIXELS), Bytes(768)};
        for (size_t i = 0; i < PIXELS; ++i) {
            size_t x = i % 320, y = i / 320;
            // The top left 64x50 pixels move by 40 indices a frame while the rest stays still: the
            // first pixel has index 0, 40 and 80 in turn.
            png.pixels[i] = static_cast<uint8_t>((x / 4 + y * 3 + (x < 64 && y < 50 ? k * 40 : 0)) % 256);
        }
        // Levels of every kind, on the 6-bit steps and between them; the third frame
        // changes a few entries, the second none.
        for (size_t i = 0; i < 768; ++i) png.palette[i] = static_cast<uint8_t>((i * 37) % 256);
        // Bytes 30 to 59 are entries 10 to 19. Each level is mirrored, so 37 would become 218.
        if (k == 2)
            for (size_t i = 30; i < 60; ++i) png.palette[i] = static_cast<uint8_t>(255 - png.palette[i]);
        pngs.push_back(png);
    }
    CommandResult r = make(write_frames(pngs));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");

    std::vector<Bytes> frames = ffmpeg_frames(output);
    ASSERT_EQ(frames.size(), 4u);  // the ring frame too
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // The fourth decoded frame is the ring frame, which leads from the last picture back to
        // the first, so the index wraps round: 3 % 3 is 0.
        const Png& png = pngs[k % 3];
        int worst = 0, not_six_bit = 0, on_steps_changed = 0;
        for (size_t i = 0; i < PIXELS; ++i)
            for (size_t c = 0; c < 3; ++c) {
                uint8_t level = png.palette[3 * png.pixels[i] + c];
                uint8_t got = frames[k][3 * i + c];
                // A level is on a 6-bit step when its top six bits rebuild it. 130 gives 32, and
                // 32 gives 130 again, so it passes; 129 also gives 32 but rebuilds as 130, so it
                // is counted.
                not_six_bit += shown(static_cast<uint8_t>(got >> 2)) != got;
                // Looks at the levels in the source that 6 bits can hold, which must come through
                // untouched and not merely close.
                on_steps_changed += shown(static_cast<uint8_t>(level >> 2)) == level && got != level;
                worst = std::max(worst, std::abs(got - level));
            }
        EXPECT_EQ(not_six_bit, 0);
        EXPECT_EQ(on_steps_changed, 0) << "levels that 6 bits hold stay as they are";
        // Neighbouring steps are 4 or 5 apart, for example 60 and 65, so the nearest one is never
        // more than 2 away. Simply cutting off the low bits would turn 63 into 60 and fail.
        EXPECT_LE(worst, 2) << "each level is the nearest 6-bit one";
    }
    std::vector<std::vector<uint16_t>> chunks = chunk_types(read_file(output));
    ASSERT_EQ(chunks.size(), 4u);
    // Chunk 11 is the palette, 15 a whole picture and 12 the changed lines. The second frame keeps
    // the palette and so has no 11. The third changes it, and the ring frame has to bring the
    // first palette back.
    EXPECT_EQ(chunks[0], (std::vector<uint16_t>{11, 15}));
    EXPECT_EQ(chunks[1], (std::vector<uint16_t>{12}));
    EXPECT_EQ(chunks[2], (std::vector<uint16_t>{11, 12}));
    EXPECT_EQ(chunks[3], (std::vector<uint16_t>{11, 12}));
}

// Grey and alpha are colours like any other: grey as three equal levels, alpha laid on black.
TEST_F(Flimake, TruecolourFramesOfFewColoursComeBackExactlyUnderOnePalette) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg";
    std::vector<Png> pngs;
    std::vector<Bytes> expected;
    for (int k = 0; k < 3; ++k) {
        expected.push_back(truecolour_picture(k));
        pngs.push_back(rgb_png(expected.back()));
    }
    Png rgba{320, 200, RGBA, Bytes(PIXELS * 4), {}};
    Png grey{320, 200, GREY, Bytes(PIXELS), {}};
    Png grey_alpha{320, 200, GREY_ALPHA, Bytes(PIXELS * 2), {}};
    Bytes rgba_shown(RGB_BYTES), grey_shown(RGB_BYTES), grey_alpha_shown(RGB_BYTES);
    for (size_t i = 0; i < PIXELS; ++i) {
        // Bands of ten rows take turns: rows 0 to 9 are opaque, rows 10 to 19 fully transparent,
        // and so on.
        bool opaque = (i / 320 / 10) % 2 == 0;
        for (size_t c = 0; c < 3; ++c) {
            // The colour is stored under transparent pixels too, while the expected picture has
            // black there. A program that dropped the alpha channel would show the stored colour
            // and fail.
            rgba.pixels[4 * i + c] = exact_level(i % 320 / 8 + c * 9);
            rgba_shown[3 * i + c] = opaque ? rgba.pixels[4 * i + c] : 0;
            grey_shown[3 * i + c] = exact_level(i / 320 / 4);
            grey_alpha_shown[3 * i + c] = opaque ? exact_level(i % 320) : 0;
        }
        rgba.pixels[4 * i + 3] = opaque ? 255 : 0;
        grey.pixels[i] = exact_level(i / 320 / 4);
        grey_alpha.pixels[2 * i] = exact_level(i % 320);
        grey_alpha.pixels[2 * i + 1] = opaque ? 255 : 0;
    }
    pngs.insert(pngs.end(), {rgba, grey, grey_alpha});
    expected.insert(expected.end(), {rgba_shown, grey_shown, grey_alpha_shown});
    // 128 + 40 + 50 + 64 colours, and black: 256 at most, so the shared palette has room for all.
    CommandResult r = make(write_frames(pngs));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");

    std::vector<Bytes> frames = ffmpeg_frames(output);
    // One more than the frames given, for the ring frame.
    ASSERT_EQ(frames.size(), pngs.size() + 1);
    for (size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE(k);
        const Bytes& want = expected[k % pngs.size()];
        // Compared inside EXPECT_TRUE because EXPECT_EQ would try to print two pictures of 192000
        // bytes on failure. The mean difference says more: a tiny value points at rounding, a
        // large one at a wrong picture.
        EXPECT_TRUE(frames[k] == want) << "mean difference " << mean_difference(frames[k], want);
    }
    std::vector<std::vector<uint16_t>> chunks = chunk_types(read_file(output));
    ASSERT_EQ(chunks.size(), pngs.size() + 1);
    EXPECT_EQ(chunks[0], (std::vector<uint16_t>{11, 15}));
    for (size_t k = 1; k < chunks.size(); ++k)
        EXPECT_EQ(std::count(chunks[k].begin(), chunks[k].end(), 11), 0) << "the palette changed at frame " << k;
}

// In an FLI of 6-bit levels, and in an FLC of another width and 8-bit ones.
TEST_F(Flimake, ManyColoursComeCloseWithOrWithoutDithering) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg";
    for (auto [width, height] : {std::pair<size_t, size_t>{320, 200}, {321, 199}}) {
        SCOPED_TRACE(width);
        Bytes gradient(width * height * 3);
        for (size_t i = 0; i < width * height; ++i) {
            size_t x = i % width, y = i / width;
            // Dividing by width - 1 makes the last column reach exactly 255, as 319 * 255 / 319
            // does. The other two levels reach 255 in the last row and the last corner the same
            // way, so the whole range is used.
            gradient[3 * i] = static_cast<uint8_t>(x * 255 / (width - 1));
            gradient[3 * i + 1] = static_cast<uint8_t>(y * 255 / (height - 1));
            gradient[3 * i + 2] = static_cast<uint8_t>((x + y) * 255 / (width + height - 2));
        }
        Png png{static_cast<uint32_t>(width), static_cast<uint32_t>(height), RGB, gradient, {}};
        std::vector<std::string> frames = write_frames({png, png});
        // Filled by the loop below according to the option, the empty one giving `plain`. Both are
        // kept until the loop ends because the last check compares them with each other.
        Bytes plain, dithered;
        for (const char* option : {"", "--dither"}) {
            SCOPED_TRACE(option);
            CommandResult r = make(frames, option);
            ASSERT_EQ(r.status, 0) << r.output;
            std::vector<Bytes> decoded = ffmpeg_frames(output, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
            ASSERT_EQ(decoded.size(), 3u);
            // A loose bound on the average error per level, out of 255, that holds for the plain
            // run and the dithered one alike.
            EXPECT_LT(mean_difference(decoded[0], gradient), 6.0);

            EXPECT_TRUE(decoded[1] == decoded[0]) << "the same picture twice gives the same pixels";
            (*option ? dithered : plain) = decoded[0];
            std::filesystem::remove(output);
        }
        // Dithering trades each pixel's error for a truer colour over an area.
        const Bytes areas = blocks(gradient, width, height);
        // Compares 8x8 means, where the errors that dithering spreads over neighbouring pixels
        // cancel out. The dithered picture has to be more than twice as close as the plain one;
        // pixel by pixel it need not be closer at all.
        EXPECT_LT(mean_difference(blocks(dithered, width, height), areas),
                  mean_difference(blocks(plain, width, height), areas) / 2);
    }
}

// An FLC holds 8-bit levels as they are: paletted frames and truecolour ones of few colours
// come back exactly, at any size, the ring frame too. The name does not make the kind, but a
// name that ends in .flc asks for an FLC as --flc does.
TEST_F(Flimake, FramesOfAnotherSizeOrAnFlcAskedForMakeAnFlcThatShowsThemExactly) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg";
    struct Case {
        uint16_t width, height;
        std::string output, options;
    };
    // An FLC is wanted here for three different reasons: a size other than 320x200, even under a
    // name in .fli; the --flc option; or a name ending in .flc in any mix of cases, at a size an
    // FLI could hold.
    const Case cases[] = {
        {321, 199, "odd.flc", ""},     {640, 480, "vga.FLC", ""},        {1, 1, "dot.flc", ""},
        {17, 3, "strip.fli", ""},      {1280, 1024, "large.flc", ""},    {320, 200, "asked.fli", "--flc"},
        {320, 200, "named.Flc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // Paletted frames stand at both ends and truecolour ones in between, so the animation
        // passes from one kind to the other and back. The ring frame then goes between two
        // paletted frames whose palettes differ.
        const std::vector<Png> pngs{paletted_png(c.width, c.height, 0), few_colours_png(c.width, c.height, 0),
                                    few_colours_png(c.width, c.height, 1), paletted_png(c.width, c.height, 1)};
        std::string arguments = c.options + " " + shell_word(folder / c.output);
        for (const std::string& frame : write_frames(pngs)) arguments += " " + shell_word(frame);
        CommandResult r = run_flimake(arguments);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
        // The header counts 4 frames although 5 are decoded: the ring frame is not part of the
        // count. With no speed option the frame time is 70 ms.
        EXPECT_EQ(flc_header_of(read_file(folder / c.output)), (FlcHeader{FLC_MAGIC, 4, c.width, c.height, 70}));
        std::vector<Bytes> decoded = ffmpeg_frames(folder / c.output, c.width, c.height);
        ASSERT_EQ(decoded.size(), pngs.size() + 1);
        for (size_t k = 0; k < decoded.size(); ++k)
            EXPECT_TRUE(decoded[k] == rgb_of(pngs[k % pngs.size()])) << "frame " << k;
        std::filesystem::remove(folder / c.output);
    }
}

// A PNG's header is enough to refuse it: the size comes before any picture data.
Bytes png_of_size(uint32_t width, uint32_t height) {
    // IHDR holds 13 bytes: width and height as big-endian 32-bit numbers, then depth 8, grey, and
    // three zero bytes. No picture data follows, so a message about the size proves that the size
    // was judged first.
    return png_signature() + png_chunk("IHDR", be32(width) + be32(height) + Bytes{8, 0, 0, 0, 0}) +
           png_chunk("IEND", {});
}

// The first frame's size is the animation's, unless no FLC takes it; either is refused before
// anything is made.
TEST_F(Flimake, FramesOfTwoSizesOrOfASizeNoFlcTakesAreRefused) {
    const Bytes fli_frame = png_file(rgb_png(truecolour_picture(0)));
    const Bytes odd_frame = png_file(few_colours_png(321, 199, 0));
    struct Case {
        const char* name;
        std::vector<Bytes> frames;
        size_t at_fault;
        std::string message;
    };
    // The limits are tried from several sides. 32768x1 is too wide although it has few pixels, and
    // a height of 65536 does not fit 16 bits at all: cut down to them it would be 0, so it has to
    // be judged at full width.
    const Case cases[] = {
        {"an FLI's size, then another", {fli_frame, odd_frame}, 1, "321x199 pixels, not 320x200 like the first frame"},
        {"another size, then an FLI's", {odd_frame, odd_frame, fli_frame}, 2,
         "320x200 pixels, not 321x199 like the first frame"},
        {"one row more", {odd_frame, png_file(few_colours_png(321, 200, 0))}, 1,
         "321x200 pixels, not 321x199 like the first frame"},
        {"too wide", {png_file(Png{32768, 1, GREY, Bytes(32768), {}}), odd_frame}, 0,
         "32768x1 pixels, more than an FLC frame holds"},
        {"too large", {png_of_size(4096, 4096)}, 0, "4096x4096 pixels, more than an FLC frame holds"},
        {"higher than any", {png_of_size(1, 65536)}, 0, "1x65536 pixels, more than an FLC frame holds"},
        {"of no size", {png_of_size(0, 200)}, 0, "Damaged PNG file (IHDR: a width or height of 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> frames;
        for (const Bytes& frame : c.frames) {
            frames.push_back(folder / (std::to_string(frames.size()) + ".png"));
            write_file(frames.back(), frame);
        }
        // Taken once the frames are written, so any difference after the run is something the
        // program made.
        std::vector<std::string> before = entries();
        CommandResult r = make(frames);
        EXPECT_EQ(r.status, 1);
        // The whole output is compared, so the message must name the frame at fault and nothing
        // may be printed besides that line.
        EXPECT_EQ(r.output, frames[c.at_fault] + ": " + c.message + "\n");
        EXPECT_EQ(entries(), before);
        for (const std::string& frame : frames) std::filesystem::remove(frame);
    }
}

// A rate that no speed keeps to a thousandth is told, with the rate used.
TEST_F(Flimake, SpeedComesFromSpeedOrFps) {
    std::vector<std::string> frame = write_frames({rgb_png(truecolour_picture(0))});
    struct Case {
        std::string options;
        uint16_t speed;
        std::string used;  // the rate and speed told, when one is
    };
    // The rate is about 71.7 divided by the speed. --fps 30 asks for 71.7 / 30 = 2.39, which
    // rounds to 2 and gives 35.85, so it is told. --fps 14.34 gives 5 and comes back within a
    // thousandth, so nothing is said. --fps 1000 would round to 0 and is held at 1, while --speed
    // 0 is taken as given.
    const Case cases[] = {
        {"", 5, ""},
        {"--speed 0", 0, ""},
        {"--speed=65535", 65535, ""},
        {"--fps 14.34", 5, ""},
        {"--fps 14", 5, "14 cannot be kept exactly; 14.34 frames a second (speed 5)"},
        {"--fps=30", 2, "30 cannot be kept exactly; 35.85 frames a second (speed 2)"},
        {"--fps 1", 72, "1 cannot be kept exactly; 0.9959 frames a second (speed 72)"},
        {"--fps 0.5", 143, "0.5 cannot be kept exactly; 0.5014 frames a second (speed 143)"},
        {"--fps 1000", 1, "1000 cannot be kept exactly; 71.71 frames a second (speed 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        CommandResult r = make(frame, c.options);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, c.used.empty() ? "" : "flimake: --fps " + c.used + " is used\n");
        Bytes file = read_file(output);
        // Stops the test if there is no full header, as the two reads below would otherwise go
        // past the end.
        ASSERT_GE(file.size(), 128u);
        // An FLI's speed is read as 16 bits here, while flc_header_of takes 32 bits at the same
        // place.
        EXPECT_EQ(read_u16(&file[16]), c.speed);
        EXPECT_EQ(read_u16(&file[6]), 1);
    }
}

// An FLC's frame time is in milliseconds: --speed gives them, --fps the nearest whole number
// of them (at least 1), and without either a frame takes about as long as an FLI's.
TEST_F(Flimake, AnFlcCountsItsFrameTimeInMilliseconds) {
    std::vector<std::string> frame = write_frames({few_colours_png(321, 199, 0)});
    struct Case {
        std::string options;
        uint32_t milliseconds;
        std::string used;  // the rate and milliseconds told, when they are
    };
    // The time is 1000 divided by the rate, rounded: 30 gives 33.3, so 33 ms, which is 30.3 frames
    // a second. 3000 gives 0.33 and is raised to 1. 0.0011 gives 909091, more than 16 bits hold,
    // so a time cut to 16 bits would fail here. The 14.34 that an FLI keeps without a word is told
    // for an FLC, since 70 ms makes 14.29.
    const Case cases[] = {
        {"", 70, ""},
        {"--speed 0", 0, ""},
        {"--speed 40", 40, ""},
        {"--speed=65535", 65535, ""},
        {"--fps 25", 40, ""},
        {"--fps 1000", 1, ""},
        {"--fps 30", 33, "30 cannot be kept exactly; 30.3 frames a second (33 ms)"},
        {"--fps 14.34", 70, "14.34 cannot be kept exactly; 14.29 frames a second (70 ms)"},
        {"--fps 3000", 1, "3000 cannot be kept exactly; 1000 frames a second (1 ms)"},
        {"--fps 0.0011", 909091, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        CommandResult r = make(frame, c.options);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, c.used.empty() ? "" : "flimake: --fps " + c.used + " is used\n");
        EXPECT_EQ(flc_header_of(read_file(output)), (FlcHeader{FLC_MAGIC, 1, 321, 199, c.milliseconds}));
    }
}

// A wrong command line is told apart from a bad file by its status, 2 against 1, and by the usage
// text that follows the problem.
TEST_F(Flimake, AWrongCommandLineGivesTheUsageAndStatusTwo) {
    std::vector<std::string> frame = write_frames({rgb_png(truecolour_picture(0))});
    const std::string png = shell_word(frame[0]);
    const std::string out = shell_word(output);
    struct Case {
        std::string arguments;
        std::string problem;
    };
    // An option takes the next word as its value whatever that word looks like. So "--speed OUT"
    // complains about the number and not about a missing output, and "--speed -1" is a bad value
    // and not an unknown option. Only with no word left does an option need a value.
    const Case cases[] = {
        {"", "an output file and at least one frame are needed"},
        {out, "an output file and at least one frame are needed"},
        {"--speed 5 " + out, "an output file and at least one frame are needed"},
        {"--loud " + out + " " + png, "--loud: unknown option (a name that begins with - goes after --)"},
        {"-h " + out + " " + png, "-h: unknown option (a name that begins with - goes after --)"},
        {"-v " + out + " " + png, "-v: unknown option (a name that begins with - goes after --)"},
        {"- " + out + " " + png, "-: unknown option (a name that begins with - goes after --)"},
        {out + " " + png + " -x", "-x: unknown option (a name that begins with - goes after --)"},
        {out + " " + png + " --fps", "--fps needs a value"},
        {"--speed " + out + " " + png, "--speed takes a whole number from 0 to 65535"},
        {"--speed 65536 " + out + " " + png, "--speed takes a whole number from 0 to 65535"},
        {"--speed -1 " + out + " " + png, "--speed takes a whole number from 0 to 65535"},
        {"--fps 0 " + out + " " + png, "--fps takes a number of frames a second, 0.0011 or more"},
        {"--fps fast " + out + " " + png, "--fps takes a number of frames a second, 0.0011 or more"},
        {"--fps 0.0001 " + out + " " + png, "--fps takes a number of frames a second, 0.0011 or more"},
        {"--speed 4 --fps 10 " + out + " " + png, "give one of --speed and --fps, once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandResult r = run_flimake(c.arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.output, "flimake: " + c.problem + "\n" + USAGE);
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// Asking for help or the version is no mistake, so the text goes where a pipe can read it and the
// status is 0.
TEST_F(Flimake, HelpAndVersionGoToStandardOutputWithStatusZero) {
    std::vector<std::string> frame = write_frames({rgb_png(truecolour_picture(0))});
    const std::string frames = shell_word(output) + " " + shell_word(frame[0]);
    // The last command line is complete and could be carried out, yet --help wins even at its end.
    // The check at the end of the test that no output exists covers this run too.
    for (const std::string& arguments : {std::string("--help"), std::string("--dither --help"), frames + " --help"}) {
        SCOPED_TRACE(arguments);
        // Standard error is thrown away, so whatever is left to compare came through standard
        // output.
        CommandResult r = run_flimake(arguments + " 2>/dev/null");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, USAGE);
    }
    CommandResult r = run_flimake("--version 2>/dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(r.output, std::regex("flimake [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << r.output;
    EXPECT_FALSE(std::filesystem::exists(output));
}

// Options may follow the names, and "--" lets a name begin with "-".
TEST_F(Flimake, OptionsComeAnywhereBeforeTheDoubleDash) {
    std::vector<std::string> frames = write_frames({rgb_png(truecolour_picture(0)), rgb_png(truecolour_picture(1))});
    // Gives the second frame a name that would be read as an option if it stood before the "--".
    std::filesystem::rename(frames[1], folder / "-1.png");
    const std::string quoted = " " + shell_word(FLIMAKE) + " ";
    struct Case {
        std::string command;
        std::string made;
        uint16_t speed;
        uint16_t frames;
    };
    // The first case has an option after the names, the second options before the "--" and a
    // dashed frame after it. In the third even the output's name begins with a dash, and the speed
    // stays at the default 5.
    const Case cases[] = {
        {"out.fli 0.png --speed 9", "out.fli", 9, 1},
        {"--speed 3 out.fli -- 0.png -1.png", "out.fli", 3, 2},
        {"-- -out.fli 0.png", "-out.fli", 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Runs inside the folder so that the names can be relative. A full path begins with "/"
        // and could never look like an option.
        CommandResult r = run({.command = shell("exec" + quoted + c.command), .folder = folder.path});
        ASSERT_EQ(r.status, 0) << r.output;
        Bytes file = read_file(folder / c.made);
        ASSERT_GE(file.size(), 128u);
        EXPECT_EQ(read_u16(&file[16]), c.speed);
        EXPECT_EQ(read_u16(&file[6]), c.frames);
        std::filesystem::remove(folder / c.made);
    }
}

// A forgotten OUT.FLI makes the first frame the output: it must survive.
TEST_F(Flimake, AnOutputThatIsNoFliNameOrNoFliFileIsNotReplaced) {
    std::vector<std::string> frames = write_frames({rgb_png(truecolour_picture(0)), rgb_png(truecolour_picture(1))});
    const Bytes first = read_file(frames[0]);
    const Bytes animation = fli_file(0, {});
    struct Case {
        const char* name;
        std::string output;
        Bytes there;  // what the output holds before; "none" when it does not exist
        int status;
        std::string message;  // after "flimake: " and the output's name for status 2, after the name for 1
    };
    // Status 2 is for a name that cannot be an output, judged before the contents matter, and
    // status 1 for a file that holds something else. An empty file holds nothing to lose and is
    // replaced, as an animation of either kind is.
    const Case cases[] = {
        {"frames only", frames[0], first, 2, "the output's name must end in .fli or .flc (the first name is the output)"},
        {"a name that only contains .fli", folder / "a.fli.png", Bytes{'x'}, 2,
         "the output's name must end in .fli or .flc (the first name is the output)"},
        {"a text named .fli", folder / "notes.fli", Bytes{'n', 'o', 't', 'e', 's'}, 1,
         "Not an FLI or FLC animation, so it is not replaced"},
        {"a PNG named .fli", folder / "picture.FLI", first, 1, "Not an FLI or FLC animation, so it is not replaced"},
        {"an empty file", folder / "empty.fli", Bytes{}, 0, ""},
        {"an animation", folder / "old.Fli", animation, 0, ""},
        {"an animation of the later kind", folder / "later.fli", fli_file(0, {}, 1, FLC_MAGIC), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the first case this writes the first frame's own bytes over it, so that the frame
        // stays a valid picture.
        write_file(c.output, c.there);
        std::vector<std::string> before = entries();
        CommandResult r = run_flimake(shell_word(c.output) + " " + shell_word(frames[0]) + " " + shell_word(frames[1]));
        EXPECT_EQ(r.status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(r.output, "");
            // The count of 2 shows that the file is the new animation, since what stood there
            // before was empty or did not come from these two frames.
            EXPECT_EQ(read_u16(read_file(c.output).data() + 6), 2);
            continue;
        }
        // The line stands alone here, even for status 2: the usage text is not printed after it.
        EXPECT_EQ(r.output, (c.status == 2 ? "flimake: " : "") + c.output + ": " + c.message + "\n");
        EXPECT_EQ(read_file(c.output), c.there);
        EXPECT_EQ(entries(), before);
    }
    EXPECT_EQ(read_file(frames[0]), first);
}

// Each case spoils one thing about the second frame or the output, after a good first frame. An
// animation already stands at the usual output and must survive every failure unchanged.
TEST_F(Flimake, BadFramesAndOutputsGiveOneLineAndLeaveNothing) {
    Bytes good = png_file(rgb_png(truecolour_picture(0)));
    Bytes cut = good;
    // Half the file keeps the signature and header whole, so the damage shows only once the pixels
    // are read.
    cut.resize(good.size() / 2);
    Bytes paletted_cut = png_file(Png{320, 200, PALETTED, Bytes(PIXELS, 1), Bytes(768, 9)});
    // The last 100 bytes are the 12 of the closing chunk and 88 before it.
    paletted_cut.resize(paletted_cut.size() - 100);
    Bytes late_end = good;
    late_end.resize(good.size() - 12);  // no IEND: the pixels are all there
    struct Case {
        const char* name;
        Bytes second_frame;  // empty: no such file
        std::string output;  // in the folder
        std::string message;  // after the file at fault: the output when the frames are good
        std::string limit = "";  // shell commands before the program
    };
    const Case cases[] = {
        {"wider", png_file(Png{640, 480, RGB, Bytes(640 * 480 * 3), {}}), "out.fli", "640x480 pixels, not 320x200 like the first frame"},
        {"one row short", png_file(Png{320, 199, GREY, Bytes(320 * 199), {}}), "out.fli", "320x199 pixels, not 320x200 like the first frame"},
        {"not a PNG", Bytes(500, 'x'), "out.fli", "Not a PNG file"},
        {"missing", {}, "out.fli", "Can't find file"},
        {"cut in its pixels", cut, "out.fli", "Damaged PNG file"},
        {"paletted and cut", paletted_cut, "out.fli", "Damaged PNG file"},
        {"cut before its end", late_end, "out.fli", "Damaged PNG file"},
        {"output in a missing folder", good, "none/out.fli", "Can't make file (disk write-protected?)"},
        {"output a folder", good, "folder.fli", "Can't make file (disk write-protected?)"},
        // In blocks of 512 bytes: the header fits, the first frame does not.
        {"no room", good, "out.fli", "Unable to write all of file", "ulimit -f 1; "},
    };
    std::string first = folder / "a.png";
    std::string second = folder / "b.png";
    write_file(first, good);
    std::filesystem::create_directory(folder / "folder.fli");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the frame of the case before. Without this the "missing" case would find an old
        // file and test nothing.
        std::filesystem::remove(second);
        if (!c.second_frame.empty()) write_file(second, c.second_frame);
        const Bytes old_output = fli_file(0, {});
        write_file(output, old_output);
        std::vector<std::string> before = entries();
        std::string target = folder / c.output;
        // Writing past the ulimit also raises SIGXFSZ, which by default ends a process. Status 1
        // with a message is therefore reached only if the program does not die of that signal.
        CommandResult r = run_flimake(shell_word(target) + " " + shell_word(first) + " " + shell_word(second), c.limit);
        EXPECT_EQ(r.status, 1);
        // With a good second frame the fault can only lie with the output, so that is the file the
        // message must name.
        std::string at_fault = c.second_frame == good ? target : second;
        // Only the beginning is compared, because some messages go on with a detail in brackets.
        // The 2 counts the colon and space between name and message.
        EXPECT_EQ(r.output.substr(0, at_fault.size() + c.message.size() + 2), at_fault + ": " + c.message);
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(read_file(output), old_output);
    }
}

// The frame is named as an FLI, so that only its being a frame stops the output.
TEST_F(Flimake, OutputThatIsOneOfTheFramesIsRefused) {
    std::vector<std::string> frames = write_frames({rgb_png(truecolour_picture(0)), rgb_png(truecolour_picture(1))});
    std::filesystem::rename(frames[1], folder / "frame.fli");
    frames[1] = folder / "frame.fli";
    Bytes original = read_file(frames[1]);
    // Two more names for the same file, one through a symbolic link and one as a second directory
    // entry. Comparing paths as text would miss both, so the program has to recognise the file
    // itself.
    std::filesystem::create_symlink(frames[1], folder / "link.fli");
    std::filesystem::create_hard_link(frames[1], folder / "hard.fli");
    for (const std::string& out : {frames[1], folder / "link.fli", folder / "hard.fli", folder / "sub/../frame.fli"}) {
        SCOPED_TRACE(out);
        // The path "sub/../frame.fli" resolves only while "sub" exists.
        std::filesystem::create_directories(folder / "sub");
        CommandResult r = run_flimake(shell_word(out) + " " + shell_word(frames[0]) + " " + shell_word(frames[1]));
        EXPECT_EQ(r.status, 1);
        // A PNG under an FLI name is otherwise refused as not being an animation. Getting this
        // message instead shows that the comparison with the frames comes first.
        EXPECT_EQ(r.output, out + ": Is one of the frames\n");
        EXPECT_EQ(read_file(frames[1]), original);
    }
}

// A chunk may declare 2 GiB in a file of a hundred bytes. Chunks flimake does not use are
// passed over unread, and no chunk it keeps may be larger than its picture needs.
TEST_F(Flimake, ChunksOfAnySizeCostLittle) {
    Bytes key_and_text = Bytes{'k', 'e', 'y', 0} + Bytes(80, 'x');
    // Builds a normal chunk and then writes `length` over its first four bytes, where a PNG chunk
    // keeps its size. The data stays as short as it was, so the chunk promises far more than the
    // file has.
    auto declaring = [](const std::string& type, uint32_t length, const Bytes& data) {
        Bytes chunk = png_chunk(type, data);
        Bytes size = be32(length);
        std::copy(size.begin(), size.end(), chunk.begin());
        return chunk;
    };
    const Png picture = rgb_png(truecolour_picture(0));
    struct Case {
        std::string name;
        Bytes file;
        std::string problem;  // "" when the frame is good
    };
    std::vector<Case> cases;
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT"}) {
        Bytes header_only = png_file(picture);
        // 25 bytes are the header chunk: 4 for the length, 4 for the type, 13 of data and 4 for
        // the checksum. The lying chunk then comes directly after it, and the file ends inside
        // that chunk.
        header_only.resize(8 + 25);  // the signature and the header chunk
        cases.push_back({type, header_only + declaring(type, 0x7FFFFFFF, key_and_text), "the file ends too soon"});
    }
    cases.push_back({"picture data of 2 GiB", png_file(picture, declaring("IDAT", 0x7FFFFFFF, {0x78, 0x01})),
                     "more data than a picture of its size holds"});
    // 0x7FFFFFFF, used above, is the longest a PNG chunk may be, and this is one more. It must be
    // refused for its length alone, and not because the file ends.
    cases.push_back({"a chunk longer than any", png_file(picture, declaring("tEXt", 0x80000000, key_and_text)),
                     "a chunk longer than the format allows"});
    cases.push_back({"text of 3 MiB", png_file(picture, png_chunk("tEXt", key_and_text + Bytes(3 << 20, 'y'))), ""});
    const std::string good = write_frames({picture})[0];
    const std::string frame = folder / "chunky.png";
    long peak_kib = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(frame, c.file);
        std::vector<std::string> before = entries();
        CommandResult r = run_flimake(shell_word(output) + " " + shell_word(good) + " " + shell_word(frame));
        // Keeps the highest memory use over all the runs, good and bad, for the one check at the
        // end.
        peak_kib = std::max(peak_kib, r.peak_kib);
        if (c.problem.empty()) {
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(read_u16(read_file(output).data() + 6), 2);
            std::filesystem::remove(output);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.output, frame + ": Damaged PNG file (" + c.problem + ")\n");
            EXPECT_EQ(entries(), before);
        }
    }
    // 64 << 10 KiB is 64 MiB. Filling a buffer of the declared 2 GiB would go far past it.
    EXPECT_LT(peak_kib, 64 << 10) << "KiB at the most";
}

// A frame that can be read only once is kept from the first pass: the animation is the one
// the same frames make from files.
TEST_F(Flimake, FramesThroughPipesMakeTheSameAnimation) {
    if (!have_program("bash")) GTEST_SKIP() << "no bash";
    Png paletted{320, 200, PALETTED, Bytes(PIXELS), Bytes(768)};
    for (size_t i = 0; i < PIXELS; ++i) paletted.pixels[i] = static_cast<uint8_t>(i % 320 / 2);
    for (size_t i = 0; i < 768; ++i) paletted.palette[i] = static_cast<uint8_t>(i / 3);
    std::vector<std::string> frames =
        write_frames({rgb_png(truecolour_picture(0)), rgb_png(truecolour_picture(1)), paletted});
    const std::string a = shell_word(frames[0]), b = shell_word(frames[1]), c = shell_word(frames[2]);
    const std::string made = shell_word(output);
    // Makes the animation from plain files first. It is the reference that each run through pipes
    // must match byte for byte.
    ASSERT_EQ(make(frames).status, 0);
    const Bytes from_files = read_file(output);
    std::filesystem::remove(output);
    const std::string pipe_path = folder / "pipe.png";
    ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
    const std::string pipe = shell_word(pipe_path);
    const std::string flimake = shell_word(FLIMAKE);
    struct Case {
        const char* name;
        std::string script;  // run by bash
    };
    // The feeding `cat` runs in the background because opening a named pipe for writing waits
    // until someone opens it for reading. It feeds the pipe once, so a program that opened the
    // pipe again for its second pass would wait for ever.
    const Case cases[] = {
        {"a named pipe fed once", "cat " + b + " >" + pipe + " & exec " + flimake + " " + made + " " + a + " " + pipe + " " + c},
        {"a paletted frame through a named pipe",
         "cat " + c + " >" + pipe + " & exec " + flimake + " " + made + " " + a + " " + b + " " + pipe},
        {"process substitution", "exec " + flimake + " " + made + " <(cat " + a + ") " + b + " <(cat " + c + ")"},
        {"standard input", "cat " + a + " | " + flimake + " " + made + " /dev/stdin " + b + " " + c},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The time limit turns such an endless wait into a failed test.
        CommandResult r = run({.command = {"bash", "-c", k.script}, .timeout = 20});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
        EXPECT_TRUE(read_file(output) == from_files);
        std::filesystem::remove(output);
    }
    // Named again, such a frame is the same picture again; under another name it has no
    // more to give.
    ASSERT_EQ(make({frames[0], frames[1], frames[0]}).status, 0);
    const Bytes again = read_file(output);
    std::filesystem::remove(output);
    // The name /dev/stdin comes twice. The second use has to be served from what was kept of the
    // first, as the pipe is empty by then.
    CommandResult r = run({.command = shell("cat " + a + " | exec " + flimake + " " + made + " /dev/stdin " + b +
                                            " /dev/stdin"),
                           .timeout = 20});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(read_file(output) == again);
    std::filesystem::remove(output);
    // /proc/self/fd/0 is the same standard input under another name, so it is opened as a frame of
    // its own and finds the pipe already drained.
    r = run({.command = shell("cat " + a + " | exec " + flimake + " " + made + " /dev/stdin /proc/self/fd/0"),
             .timeout = 20});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "/proc/self/fd/0: Is empty, not a PNG file\n");
    EXPECT_FALSE(std::filesystem::exists(output));
}

// Argument lists this long go past what one shell command line holds, so the program is
// started straight away.
TEST_F(Flimake, MoreFramesThanTheHeaderCountsAreRefused) {
    std::vector<std::string> frame = write_frames({rgb_png(truecolour_picture(0))});
    std::vector<std::string> arguments{FLIMAKE, output};
    // One more than the 32767 allowed. The same small frame serves for all of them, which is fine
    // as a frame may be named repeatedly.
    arguments.insert(arguments.end(), 32768, frame[0]);
    CommandResult r = run({.command = arguments, .environment = NO_DISPLAY});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, output + ": 32768 frames, more than an animation holds (32767)\n");
    EXPECT_FALSE(std::filesystem::exists(output));
}

// What a terminal of `columns` shows of the output: its lines, the cursor on the last one. A
// character past the last column wraps the line.
struct TerminalScreen {
    // Has to stay the first member: the tests write TerminalScreen{60}, which sets the first and
    // leaves the others at their defaults. `lines` starts with one empty line so that back() has
    // something to return.
    size_t columns;
    std::vector<std::string> lines{""};
    size_t column = 0;
    bool wrapped = false;

    void show(const std::string& output) {
        for (char c : output) {
            if (c == '\r') {
                // Moves the cursor and erases nothing. What was drawn stays until other characters
                // cover it, so a bar that is not wiped with blanks is still found at the end.
                column = 0;
            } else if (c == '\n') {
                lines.emplace_back();
                column = 0;
            } else {
                // Wraps when a further character arrives and not when the last column is filled,
                // so a line of exactly `columns` characters does not count as wrapped.
                if (column == columns) {
                    wrapped = true;
                    lines.emplace_back();
                    column = 0;
                }
                std::string& line = lines.back();
                if (line.size() <= column) line.resize(column + 1, ' ');
                line[column++] = c;
            }
        }
    }
    // Where a shell's prompt would start now.
    bool on_a_clean_line() const { return column == 0 && lines.back().find_first_not_of(' ') == std::string::npos; }
};

// The lines drawn on the terminal one over the other, each after a carriage return.
std::vector<std::string> drawn(const std::string& output) {
    std::vector<std::string> lines;
    // Text before the first carriage return is skipped, and each later piece runs to the next
    // return or to the end. "\rab\rcd" gives "ab" and "cd"; a return at the very end gives an
    // empty piece.
    for (size_t at = output.find('\r'); at != std::string::npos; at = output.find('\r', at + 1)) {
        size_t end = output.find('\r', at + 1);
        lines.push_back(output.substr(at + 1, end == std::string::npos ? end : end - at - 1));
    }
    return lines;
}

// Standard error is a terminal under `script`; elsewhere the tests above see nothing on it.
// The bar is redrawn at most five times a second, besides each stage's first and last.
TEST_F(Flimake, ATerminalSeesAProgressBarAsWideAsItselfThatIsClearedAtTheEnd) {
    if (!have_program("script")) GTEST_SKIP() << "needs script";
    std::vector<Png> pngs;
    for (int k = 0; k < 3; ++k) pngs.push_back(rgb_png(truecolour_picture(k)));
    std::string arguments = shell_word(output);
    std::vector<std::string> frames = write_frames(pngs);
    // Names the three files over and over for 200 frames, enough for the bar to have something to
    // count.
    for (int i = 0; i < 200; ++i) arguments += " " + shell_word(frames[i % 3]);
    for (size_t columns : {40, 80, 200}) {
        SCOPED_TRACE(columns);
        auto start = std::chrono::steady_clock::now();
        // `script` gives the command a terminal of its own and, with -e, passes on its status. The
        // width is set with stty before the program starts, so it is there from the first bar on.
        CommandResult r = run({.command = {"script", "-qec", "stty cols " + std::to_string(columns) + "; exec " +
                                                                 shell_word(FLIMAKE) + " " + arguments,
                                           "/dev/null"}});
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(std::filesystem::exists(output));
        std::vector<std::string> lines = drawn(r.output);
        for (const char* stage : {"colours [", "frames  ["}) {
            auto first = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(stage) == 0; });
            ASSERT_NE(first, lines.end()) << stage << r.output;
            // The first bar of a stage is drawn before any work is done: all dots, and a count
            // padded to the width of the total, "  0/200".
            EXPECT_TRUE(std::regex_search(*first, std::regex("^\\S+ +\\[\\.{10,60}\\]   0/200$"))) << *first;
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return std::regex_search(l, std::regex("^\\S+ +\\[#{10,60}\\] 200/200"));
            })) << stage;
        }
        for (const std::string& line : lines)
            EXPECT_LE(line.find_last_not_of(' ') + 1, columns - 3) << line;
        // The allowance grows with the time taken, so a slow machine does not fail: a run of 2
        // seconds may draw 6 + 10 + 2 = 18 lines.
        EXPECT_LE(lines.size(), 2 * 3 + 5 * seconds + 2) << r.output;
        TerminalScreen screen{columns};
        screen.show(r.output);
        EXPECT_FALSE(screen.wrapped);
        EXPECT_EQ(screen.lines.size(), 1u) << "nothing stays";
        EXPECT_TRUE(screen.on_a_clean_line());
        std::filesystem::remove(output);
    }
}

// Ctrl+C at the terminal echoes "^C" after the bar, and that goes too.
TEST_F(Flimake, AStopOrAFailureAtATerminalLeavesItOnACleanLine) {
    if (!have_program("script")) GTEST_SKIP() << "needs script";
    write_frames({rgb_png(truecolour_picture(0))});
    // Nobody ever writes to this pipe, so a run that gets to it is held there, with its bar on the
    // screen, until it is stopped.
    ASSERT_EQ(mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    write_file(folder / "bad.png", Bytes(500, 'x'));
    const std::string flimake = shell_word(FLIMAKE) + " out.fli 0.png ";
    struct Case {
        const char* name;
        std::string command;  // in a terminal of 60 columns, in the folder
        std::string typed;
        int status;
        std::string message;  // on the line before the last
    };
    // The byte \x03 is what a terminal turns into SIGINT, hence 130 = 128 + 2, and SIGTERM gives
    // 143 = 128 + 15. That case has no `exec` because its shell must live on to send the signal,
    // and `wait` hands the program's status back.
    const Case cases[] = {
        {"Ctrl+C", "exec " + flimake + "pipe.png", "\x03", 130, ""},
        {"SIGTERM", flimake + "pipe.png & sleep 1; kill $!; wait $!", "", 143, ""},
        {"a bad frame", "exec " + flimake + "0.png bad.png", "", 1, "bad.png: Not a PNG file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child terminal({.command = {"script", "-qec", "stty cols 60; " + c.command, "/dev/null"},
                        .folder = folder.path,
                        .input_stays_open = true});
        // Nothing is typed before the bar is on the screen; otherwise the stop could come before
        // there was anything to clear.
        EXPECT_TRUE(terminal.wait_for_output("colours [", 10)) << terminal.output();
        if (!c.typed.empty()) {
            EXPECT_TRUE(terminal.send_input(c.typed));
        }
        EXPECT_EQ(terminal.wait(20), c.status);
        TerminalScreen screen{60};
        screen.show(terminal.output());
        EXPECT_FALSE(screen.wrapped);
        EXPECT_TRUE(screen.on_a_clean_line()) << terminal.output();
        if (!c.message.empty()) {
            // The message ends with a newline, so the cursor is one line below it. Blanks after
            // the text are ignored, as they may be what covered the rest of the bar.
            ASSERT_GE(screen.lines.size(), 2u);
            std::string line = screen.lines[screen.lines.size() - 2];
            EXPECT_EQ(line.substr(0, line.find_last_not_of(' ') + 1), c.message) << terminal.output();
        }
        EXPECT_EQ(unfinished_file(output), "");
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// vantreel plays both kinds whatever their names say, each at its own size.
TEST_F(Flimake, ItsAnimationsPlayInVantreel) {
    struct Case {
        std::string name, options;
        std::vector<Png> pngs;
    };
    const Case cases[] = {
        {"MADE.FLI", "--speed 1", {rgb_png(truecolour_picture(0)), rgb_png(truecolour_picture(1))}},
        {"asked.flc", "--flc --fps 100", {rgb_png(truecolour_picture(0)), rgb_png(truecolour_picture(1))}},
        {"vga.flc", "--fps 100", {paletted_png(640, 480, 0), few_colours_png(640, 480, 1)}},
        {"odd.fli", "--fps 100", {few_colours_png(321, 199, 0), paletted_png(321, 199, 1)}},
    };
    // Holds the animations alone. The frames are written one level up, so vantreel, started here
    // without arguments, has no PNG files beside them.
    std::filesystem::create_directory(folder / "play");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string arguments = c.options + " " + shell_word(folder / ("play/" + c.name));
        for (const std::string& frame : write_frames(c.pngs)) arguments += " " + shell_word(frame);
        CommandResult r = run_flimake(arguments);
        ASSERT_EQ(r.status, 0) << r.output;
    }
    CommandResult r = run({.command = {VANTREEL}, .environment = HEADLESS, .folder = folder / "play"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
}

// The last frame is a named pipe nobody writes: the program waits to open it, with its
// workers started, until the stop.
TEST_F(Flimake, AStopWhileItWaitsToOpenAFrameLeavesNothing) {
    std::vector<Png> pngs;
    for (int k = 0; k < 4; ++k) pngs.push_back(rgb_png(truecolour_picture(k)));
    std::vector<std::string> frames = write_frames(pngs);
    std::string pipe_path = folder / "pipe.png";
    ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
    frames.push_back(pipe_path);
    std::vector<std::string> command{FLIMAKE, output};
    command.insert(command.end(), frames.begin(), frames.end());
    for (int stop : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(stop);
        std::vector<std::string> before = entries();
        Child flimake({.command = command, .environment = NO_DISPLAY});
        // Waits for the unfinished output to appear, which shows that the program has got past its
        // checks and started to write.
        ASSERT_TRUE(within(10, [&] { return !unfinished_file(output).empty(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // on to the pipe
        flimake.send_signal(stop);
        // The status follows the shells' custom for a stop: 128 and the signal's number, so 143
        // for SIGTERM.
        EXPECT_EQ(flimake.wait(10), 128 + stop);
        EXPECT_TRUE(flimake.exited());
        EXPECT_EQ(flimake.output(), "");
        EXPECT_EQ(entries(), before);
    }
}

// The second frame comes through a named pipe, so the program waits inside its work and a
// stop can be sent while it surely is under way.
TEST_F(Flimake, AStopWhileItWorksLeavesNothing) {
    Bytes second = png_file(rgb_png(truecolour_picture(1)));
    std::string first = write_frames({rgb_png(truecolour_picture(0))})[0];
    std::string pipe_path = folder / "pipe.png";
    for (int stop : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(stop);
        ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
        std::vector<std::string> before = entries();
        Child flimake({.command = {FLIMAKE, output, first, pipe_path}, .environment = NO_DISPLAY});
        int pipe = open_pipe_for_writing(pipe_path);
        ASSERT_GE(pipe, 0);
        // Sends the first 100 bytes only, so the frame is begun and the program has to wait for
        // the rest.
        EXPECT_EQ(write(pipe, second.data(), 100), 100);
        // The pipe was already in the list taken before, so the one new entry is the program's
        // own.
        EXPECT_EQ(entries().size(), before.size() + 1) << "the unfinished output is there";
        flimake.send_signal(stop);
        // Whether it stops while it waits or once it reads on, the rest of the frame is
        // there for it.
        if (write(pipe, second.data() + 100, second.size() - 100) < 0) {
            // The write may fail only because the reader has gone, which is what a quick stop
            // looks like from this end.
            EXPECT_EQ(errno, EPIPE);
        }
        // Closing gives the program the end of the file, so it cannot hang waiting for more of the
        // frame.
        close(pipe);
        EXPECT_EQ(flimake.wait(60), 128 + stop);
        EXPECT_TRUE(flimake.exited());
        EXPECT_EQ(entries(), before);
        // The next round makes the pipe anew, and mkfifo fails on a name that exists.
        std::filesystem::remove(pipe_path);
    }
}

}  // namespace
