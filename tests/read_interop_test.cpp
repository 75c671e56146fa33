// FLC files made byte by byte, read by this system and by independent decoders (ffmpeg and
// Pillow, as black boxes): the same pixels and colours frame by frame, wherever the other
// decoder is a good witness. ffmpeg passes over the last-pixel word and the raw copy of a
// picture whose width is no multiple of 4, and drops a last frame without its pad byte;
// Pillow refuses a prefix chunk, packets past a row's end and a word delta of no lines, and
// keeps frame 1's colour map.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ffmpeg.h"
#include "files.h"
#include "fli_build.h"
#include "picture.h"
#include "pillow.h"

namespace {

struct Size {
    uint16_t width, height;
};

// An FLC's picture with its colour map of 8-bit levels.
struct FlcPicture {
    Bytes pixels, colours;
};

Bytes rgb_of(const FlcPicture& picture) {
    Bytes rgb;
    for (uint8_t p : picture.pixels) rgb.insert(rgb.end(), picture.colours.begin() + 3 * p, picture.colours.begin() + 3 * p + 3);
    return rgb;
}

// Each picture follows from the one before by one kind of change: rectangles, noise, a shift,
// nothing, colours. With `fixed_last_column`, pixels of the last column of an odd width stay
// as frame 1 has them, as a decoder that passes over the last-pixel word would show them.
std::vector<FlcPicture> make_pictures(Size size, size_t count, bool colours_change, bool fixed_last_column, uint32_t seed) {
    std::mt19937 random(seed);
    auto any = [&](uint32_t below) { return static_cast<uint32_t>(random() % below); };
    const size_t w = size.width, h = size.height;
    std::vector<FlcPicture> pictures(1);
    pictures[0].colours.resize(FLI_COLOUR_MAP_BYTES);
    for (uint8_t& b : pictures[0].colours) b = static_cast<uint8_t>(random());
    pictures[0].pixels.resize(w * h);
    for (size_t i = 0; i < w * h; ++i) pictures[0].pixels[i] = static_cast<uint8_t>((i % w) / 8 + (i / w) / 8 * 16);
    while (pictures.size() < count) {
        FlcPicture p = pictures.back();
        switch (pictures.size() % 6) {
        case 0:
            for (uint8_t& b : p.pixels) b = static_cast<uint8_t>(any(4) == 0 ? random() : b);
            break;
        case 1:
            for (int i = 0; i < 5; ++i) {
                size_t x0 = any(static_cast<uint32_t>(w)), y0 = any(static_cast<uint32_t>(h));
                size_t x1 = std::min(w, x0 + 1 + any(90)), y1 = std::min(h, y0 + 1 + any(40));
                uint8_t value = static_cast<uint8_t>(random());
                for (size_t y = y0; y < y1; ++y) std::fill(p.pixels.begin() + static_cast<long>(y * w + x0), p.pixels.begin() + static_cast<long>(y * w + x1), value);
            }
            break;
        case 2:
            std::rotate(p.pixels.begin(), p.pixels.begin() + 1, p.pixels.end());
            break;
        case 3:
            break;
        case 4:
            for (size_t y = 0; y < h; y += 3)
                for (size_t x = 0; x < w; x += 2) p.pixels[y * w + x] = static_cast<uint8_t>(x + y);
            break;
        default:
            if (colours_change)
                for (int i = 0; i < 40; ++i) p.colours[any(FLI_COLOUR_MAP_BYTES)] = static_cast<uint8_t>(random());
            p.pixels[any(static_cast<uint32_t>(w * h))] ^= 0x5A;
            break;
        }
        if (fixed_last_column && w % 2 == 1)
            for (size_t y = 0; y < h; ++y) p.pixels[y * w + w - 1] = pictures[0].pixels[y * w + w - 1];
        pictures.push_back(p);
    }
    return pictures;
}

// The colour chunk of the entries that differ, one packet from the first to the last.
Bytes colour_change(const Bytes& before, const Bytes& after) {
    size_t first = 0, last = 255;
    while (first < 256 && std::equal(before.begin() + 3 * first, before.begin() + 3 * first + 3, after.begin() + 3 * first)) ++first;
    if (first == 256) return {};
    while (std::equal(before.begin() + 3 * last, before.begin() + 3 * last + 3, after.begin() + 3 * last)) --last;
    size_t count = last - first + 1;
    return fli_chunk(FLC_CHUNK_COLOURS_256, le16(1) + Bytes{static_cast<uint8_t>(first), static_cast<uint8_t>(count % 256)} +
                                                Bytes(after.begin() + 3 * first, after.begin() + 3 * (last + 1)));
}

// Frame 1 as 8-bit colours, a thumbnail and byte runs; every later frame and the ring frame as
// a word delta when the picture changed, after its colour change or, every third frame, before
// it.
Bytes flc_of(const std::vector<FlcPicture>& pictures, Size size, bool prefix) {
    const auto [w, h] = size;
    std::vector<Bytes> frames = {fli_frame({fli_chunk(FLC_CHUNK_COLOURS_256, whole_colour_map(pictures[0].colours)),
                                            fli_chunk(FLC_CHUNK_STAMP, Bytes(30, 1)),
                                            fli_chunk(FLI_CHUNK_BYTE_RUN, flc_byte_run(pictures[0].pixels, w, h))})};
    for (size_t i = 1; i <= pictures.size(); ++i) {
        const FlcPicture& before = pictures[i - 1];
        const FlcPicture& after = pictures[i % pictures.size()];
        Bytes colours = colour_change(before.colours, after.colours);
        Bytes delta = before.pixels == after.pixels
                          ? Bytes{}  // as a writer leaves it out
                          : fli_chunk(FLC_CHUNK_WORD_DELTA, flc_word_delta(before.pixels, after.pixels, w, h));
        std::vector<Bytes> chunks = {colours, delta};
        if (i % 3 == 0) std::swap(chunks[0], chunks[1]);
        chunks.erase(std::remove(chunks.begin(), chunks.end(), Bytes{}), chunks.end());
        frames.push_back(fli_frame(chunks));
    }
    return flc_file(static_cast<int16_t>(pictures.size()), frames, {.width = w, .height = h, .prefix = prefix});
}

std::string first_difference(const std::vector<Bytes>& actual, const std::vector<Bytes>& expected) {
    if (actual.size() != expected.size())
        return std::to_string(actual.size()) + " frames instead of " + std::to_string(expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        auto [a, e] = std::mismatch(actual[i].begin(), actual[i].end(), expected[i].begin(), expected[i].end());
        if (a != actual[i].end() || e != expected[i].end())
            return "frame " + std::to_string(i) + ", pixel " + std::to_string((a - actual[i].begin()) / 3);
    }
    return "none";
}

class ReadInterop : public ::testing::Test {
protected:
    TempFolder folder;

    std::string write(const Bytes& file) {
        std::string path = folder / "test.flc";
        write_file(path, file);
        return path;
    }
};

TEST_F(ReadInterop, AnimationsOfEverySizeDecodeInFfmpegAsInTheReader) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg";
    for (Size size : {Size{7, 5}, Size{321, 13}, Size{640, 480}, Size{1, 3}, Size{1000, 2}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::vector<FlcPicture> pictures = make_pictures(size, 14, true, true, size.width);
        std::string path = write(flc_of(pictures, size, size.width % 2 == 1));
        std::vector<Bytes> expected;
        for (size_t i = 0; i <= pictures.size(); ++i) expected.push_back(rgb_of(pictures[i % pictures.size()]));
        EXPECT_EQ(first_difference(read_rgb_frames(path, 100), expected), "none");
        EXPECT_EQ(first_difference(ffmpeg_frames(path, size.width, size.height), expected), "none");
    }
}

TEST_F(ReadInterop, AnimationsWithLastPixelWordsDecodeInPillowAsInTheReader) {
    if (!have_pillow()) GTEST_SKIP() << "no Pillow";
    for (Size size : {Size{7, 5}, Size{321, 13}, Size{33, 40}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::vector<FlcPicture> pictures = make_pictures(size, 12, false, false, size.height);
        std::string path = write(flc_of(pictures, size, false));
        std::vector<Bytes> expected;
        for (const FlcPicture& p : pictures) expected.push_back(rgb_of(p));
        EXPECT_EQ(first_difference(read_rgb_frames(path, 12), expected), "none");
        EXPECT_EQ(first_difference(pillow_frames(path, size.width, size.height), expected), "none");
    }
}

// Files that bend the rules as real files do, and data a decoder must cut: ffmpeg shows each
// as the reader does.
TEST_F(ReadInterop, OddFilesDecodeInFfmpegAsInTheReader) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg";
    constexpr uint16_t W = 9, H = 6;
    Bytes levels(FLI_COLOUR_MAP_BYTES);
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint8_t>(i * 7);
    Bytes picture(12 * H);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i);
    const Bytes colours = fli_chunk(FLC_CHUNK_COLOURS_256, whole_colour_map(levels));
    const Bytes runs = fli_chunk(FLI_CHUNK_BYTE_RUN, flc_byte_run(picture, W, H));
    const Bytes first = fli_frame({colours, runs});
    auto delta = [](uint16_t lines, const Bytes& words) { return fli_frame({fli_chunk(FLC_CHUNK_WORD_DELTA, word_delta(lines, words))}); };
    const Bytes second = delta(1, skip_lines(1) + packet_count(1) + literal_pairs(2, {200, 201}));
    Bytes six_bit(FLI_COLOUR_MAP_BYTES);
    for (size_t i = 0; i < six_bit.size(); ++i) six_bit[i] = static_cast<uint8_t>(i % 64);
    Bytes lying_counts;
    for (int y = 0; y < H; ++y) lying_counts = lying_counts + Bytes{static_cast<uint8_t>(y * 50), 4, 3, 0xFB, 1, 2, 3, 4, 5};

    struct Case {
        const char* name;
        Bytes file;
        uint16_t width = W;
    };
    const Case cases[] = {
        {"a prefix before frame 1", flc_file(2, {first, second, fli_frame({})}, {.width = W, .height = H, .prefix = true})},
        {"a prefix the header's offset does not point past",
         flc_file(2, {first, second, fli_frame({})}, {.width = W, .height = H, .prefix = true, .frame_offsets = false})},
        {"frame-level chunks between frames",
         flc_file(2, {first, flc_prefix(3), fli_chunk(0x1234, Bytes(30, 9)), second, fli_frame({})}, {.width = W, .height = H})},
        {"no ring frame", flc_file(2, {first, second}, {.width = W, .height = H})},
        {"a colour chunk after the pixel chunk", flc_file(1, {fli_frame({runs, colours}), fli_frame({})}, {.width = W, .height = H})},
        {"6-bit colours", flc_file(1, {fli_frame({fli_chunk(FLI_CHUNK_COLOURS, whole_colour_map(six_bit)), runs}), fli_frame({})},
                                   {.width = W, .height = H})},
        {"a speed of 0", flc_file(2, {first, second, fli_frame({})}, {.width = W, .height = H, .milliseconds = 0})},
        {"byte-run rows whose packet counts lie", flc_file(1, {fli_frame({colours, fli_chunk(FLI_CHUNK_BYTE_RUN, lying_counts)}),
                                                              fli_frame({})}, {.width = W, .height = H})},
        {"word-delta packets past the row's end",
         flc_file(2, {first, delta(2, packet_count(1) + literal_pairs(6, {1, 2, 3, 4, 5, 6}) + packet_count(2) +
                                          repeated_pair(3, 9, 7, 8) + literal_pairs(0, {9, 9})),
                      fli_frame({})}, {.width = W, .height = H})},
        {"more word-delta lines than the picture has",
         flc_file(2, {first, delta(4, skip_lines(4) + packet_count(1) + literal_pairs(0, {1, 2}) + packet_count(1) +
                                          literal_pairs(0, {3, 4}) + packet_count(1) + literal_pairs(0, {5, 6})),
                      fli_frame({})}, {.width = W, .height = H})},
        {"a word of no kind", flc_file(2, {first, delta(1, le16(0x4003) + packet_count(1) + literal_pairs(0, {1, 2})), fli_frame({})},
                                       {.width = W, .height = H})},
        {"a line delta by the picture's width",
         flc_file(2, {first, fli_frame({fli_chunk(FLI_CHUNK_LINE_DELTA, le16(1) + le16(2) + Bytes{2, 1, 2, 50, 51, 5, 0xFC, 52} +
                                                                           Bytes{1, 8, 3, 53, 54, 55})}), fli_frame({})},
                  {.width = W, .height = H})},
        // ffmpeg passes over the raw copy of a picture whose width is no multiple of 4.
        {"a raw copy and a clear", flc_file(2, {fli_frame({colours, fli_chunk(FLI_CHUNK_RAW_COPY, Bytes(picture.begin(), picture.begin() + 72))}),
                                                fli_frame({fli_chunk(FLI_CHUNK_CLEAR, {})}), fli_frame({})},
                                            {.width = 12, .height = H}), 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write(c.file);
        std::vector<Bytes> ours = read_rgb_frames(path, 100);
        EXPECT_GE(ours.size(), 2u);
        EXPECT_EQ(first_difference(ffmpeg_frames(path, c.width, H), ours), "none");
    }
}

}  // namespace
