// FLC files the writer makes, decoded by independent decoders (ffmpeg and Pillow, as black
// boxes), must give the expected pictures frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ffmpeg.h"
#include "files.h"
#include "flc_picture.h"
#include "flc_write.h"
#include "fliwrite/writer.h"
#include "pc/testing.h"
#include "pillow.h"

namespace {

// Every kind of change two or three times over; once for the largest pictures.
size_t pictures_of(uint16_t width, uint16_t height) { return size_t{width} * height > 400000 ? 12 : 30; }

// The parameter is a picture's width and height; each test writes its own file of that size and
// hands it to one decoder.
class FlcInterop : public ::testing::TestWithParam<std::pair<uint16_t, uint16_t>> {
protected:
    TempFolder folder;

    void SetUp() override { pc_reset(); }

    std::string write(const std::vector<FlcPicture>& pictures) {
        std::string path = folder / "out.flc";
        write_flc_pictures(path, pictures);
        return path;
    }

    // The kinds of chunk in the file's frames: every kind the writer makes should be among them.
    static std::set<uint16_t> chunk_types(const std::string& path) {
        Bytes bytes = read_file(path);
        std::set<uint16_t> types;
        // A frame's first four bytes are its size, header included, so they lead to the next
        // frame. The ring frame at the end is walked too.
        for (size_t frame = FLI_HEADER_BYTES; frame + FLI_FRAME_HEADER_BYTES <= bytes.size(); frame += read_u32(&bytes[frame])) {
            size_t chunk = frame + FLI_FRAME_HEADER_BYTES;
            // The chunk count is at byte 6 of the frame header. A chunk starts with its size,
            // which leads to the next chunk, and has its type at byte 4.
            for (uint16_t i = 0; i < read_u16(&bytes[frame + 6]); ++i, chunk += read_u32(&bytes[chunk]))
                types.insert(read_u16(&bytes[chunk + 4]));
        }
        return types;
    }

    // Frame i is compared with picture i modulo their number, so the ring frame after the last
    // picture must show picture 0 again. With first_colours the expected pixels are drawn in the
    // first picture's colours throughout. A difference is found as a byte of RGB, hence the
    // division by 3 to name the pixel.
    static void expect_frames(const std::vector<Bytes>& shown, const std::vector<FlcPicture>& pictures, size_t frames,
                              bool first_colours) {
        ASSERT_EQ(shown.size(), frames);
        for (size_t i = 0; i < frames; ++i) {
            FlcPicture expected = pictures[i % pictures.size()];
            if (first_colours) expected.colours = pictures[0].colours;
            Bytes rgb = rgb_of(expected);
            ASSERT_EQ(shown[i].size(), rgb.size()) << "frame " << i;
            auto differ = std::mismatch(rgb.begin(), rgb.end(), shown[i].begin());
            ASSERT_TRUE(differ.first == rgb.end()) << "frame " << i << ", first at pixel " << (differ.first - rgb.begin()) / 3;
        }
    }
};

TEST_P(FlcInterop, FfmpegShowsEveryFrameAndTheRingFrame) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg";
    auto [width, height] = GetParam();
    std::vector<FlcPicture> pictures = changing_flc_pictures(width, height, pictures_of(width, height), true, width);
    std::string path = write(pictures);
    // The set must match exactly: raw copies are expected only where the width is a multiple of 4,
    // and a picture one pixel wide is to get no word delta.
    std::set<uint16_t> types{FLC_CHUNK_COLOURS_256, FLC_CHUNK_WORD_DELTA, FLI_CHUNK_BYTE_RUN};
    if (width % 4 == 0) types.insert(FLI_CHUNK_RAW_COPY);
    if (width == 1) types.erase(FLC_CHUNK_WORD_DELTA);
    EXPECT_EQ(chunk_types(path), types);
    expect_frames(ffmpeg_frames(path, width, height), pictures, pictures.size() + 1, false);
}

// Unlike the ffmpeg test, this one expects no ring frame in the decoder's output and compares in
// the first picture's colours.
TEST_P(FlcInterop, PillowShowsEveryFrame) {
    if (!have_pillow()) GTEST_SKIP() << "no Pillow";
    auto [width, height] = GetParam();
    std::vector<FlcPicture> pictures = changing_flc_pictures(width, height, pictures_of(width, height), false, width + 1);
    std::string path = write(pictures);
    expect_frames(pillow_frames(path, width, height), pictures, pictures.size(), true);
}

// Widths that are multiples of 4 and widths that are not are both needed, since raw copies depend
// on it. Only 1280x1024 is over 400000 pixels and gets 12 pictures instead of 30. The name
// function turns a pair into a test name such as 320x200.
INSTANTIATE_TEST_SUITE_P(Sizes, FlcInterop,
                         ::testing::Values(std::pair<uint16_t, uint16_t>{320, 200}, std::pair<uint16_t, uint16_t>{320, 240},
                                           std::pair<uint16_t, uint16_t>{128, 128}, std::pair<uint16_t, uint16_t>{321, 199},
                                           std::pair<uint16_t, uint16_t>{641, 479}, std::pair<uint16_t, uint16_t>{1280, 1024},
                                           std::pair<uint16_t, uint16_t>{1, 3}),
                         [](const auto& param) { return std::to_string(param.param.first) + "x" + std::to_string(param.param.second); });

}  // namespace
