// Files the writer makes, decoded by an independent decoder (ffmpeg, as a black box), must
// give the same pixels and colours frame by frame, the ring frame included.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ffmpeg.h"
#include "files.h"
#include "fliwrite/writer.h"
#include "pc/testing.h"
#include "picture.h"

namespace {

// The rectangle is clipped to the 320x200 picture: x 310 with w 40 fills columns 310 to 319.
// Without that it would run on into the next row, or past the array in the last one.
void fill_rect(Picture& p, size_t x, size_t y, size_t w, size_t h, uint8_t value) {
    for (size_t row = y; row < std::min<size_t>(y + h, 200); ++row) {
        for (size_t column = x; column < std::min<size_t>(x + w, 320); ++column) p.pixels[320 * row + column] = value;
    }
}

// Each picture follows from the one before by one kind of change, so that every frame kind
// the writer makes appears: raw copies, line deltas of every packet kind, colour deltas,
// frames with nothing in them.
std::vector<Picture> make_pictures(size_t count, bool noise_first, uint32_t seed) {
    std::mt19937 random(seed);
    auto any = [&](uint32_t below) { return static_cast<uint32_t>(random() % below); };
    std::vector<Picture> pictures(1);
    Picture& first = pictures[0];
    // Colour components have six bits, so they stay below 64 here and in the cases below.
    for (uint8_t& b : first.colours) b = static_cast<uint8_t>(any(64));
    for (size_t i = 0; i < 64000; ++i) {
        // The smooth start is made of blocks 10 wide and 25 high, 32 across and 8 down, which
        // gives the values 0 to 255 once each.
        first.pixels[i] = noise_first ? static_cast<uint8_t>(random()) : static_cast<uint8_t>((i % 320) / 10 + (i / 320) / 25 * 32);
    }
    while (pictures.size() < count) {
        Picture p = pictures.back();
        // The size is the index of the picture being made, so index 1 takes case 1 and index 9 is
        // the first to take case 0.
        switch (pictures.size() % 9) {
        case 0:
            for (uint8_t& b : p.pixels) b = static_cast<uint8_t>(random());
            break;
        case 1:
            for (int i = 0; i < 6; ++i) fill_rect(p, any(320), any(200), 1 + any(40), 1 + any(30), static_cast<uint8_t>(random()));
            break;
        // Every pixel changes, yet neighbours that were equal stay equal, so runs survive.
        case 2:
            for (uint8_t& b : p.pixels) b = static_cast<uint8_t>(b + 1);
            break;
        case 3:
            for (int i = 0; i < 20; ++i) p.colours[any(768)] = static_cast<uint8_t>(any(64));
            break;
        case 4:
            break;
        case 5:
            // Stretches of 1 to 5 or 1 to 300 pixels pay no heed to row ends, so one may continue
            // on the next row.
            for (size_t at = 0; at < 64000;) {
                size_t length = std::min<size_t>(1 + any(any(2) ? 300 : 5), 64000 - at);
                std::fill_n(p.pixels.begin() + static_cast<long>(at), length, static_cast<uint8_t>(any(4)));
                at += length;
            }
            break;
        case 6:
            // An exclusive or with a nonzero value always changes the pixel. Columns from 256 on
            // need a skip longer than one byte holds, and the corners test both ends of the
            // picture.
            p.pixels[320 * any(200) + 256 + any(64)] ^= 0x55;
            p.pixels[63999] ^= 0xAA;
            p.pixels[0] ^= 0x0F;
            break;
        case 7:
            for (int i = 0; i < 400; ++i) p.pixels[any(64000)] = static_cast<uint8_t>(any(3));
            for (size_t i = 0; i < 768; ++i) p.colours[i] = static_cast<uint8_t>((p.colours[i] + 1) % 64);
            break;
        default:
            for (size_t y = 0; y < 200; y += 2) fill_rect(p, 0, y, 320, 1, static_cast<uint8_t>(y));
            break;
        }
        pictures.push_back(p);
    }
    return pictures;
}

class Interop : public ::testing::Test {
protected:
    TempFolder folder;

    void SetUp() override {
        if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg";
        pc_reset();
    }

    void write_pictures(const std::string& path, const std::vector<Picture>& pictures) {
        Screen* current = screen_alloc_full();
        Screen* previous = screen_alloc_full();
        ASSERT_TRUE(current && previous);
        FliHeader header;
        FliError handle = fli_create(path.c_str(), &header, 5);
        ASSERT_GT(handle, 0);
        const uint16_t h = static_cast<uint16_t>(handle);
        for (size_t i = 0; i < pictures.size(); ++i) {
            show(current, pictures[i]);
            // The first frame has no picture to be a change from.
            ASSERT_EQ(fli_next_frame(h, &header, current, i == 0 ? nullptr : previous), FLI_OK);
            // The picture just written becomes the previous one, and the older buffer is free to
            // be filled next.
            std::swap(current, previous);
        }
        // After the last swap the final picture is in previous, hence the order of the two
        // buffers.
        ASSERT_EQ(fli_finish(h, &header, previous, current), FLI_OK);
        file_close(h);
        screen_free(current);
        screen_free(previous);
    }

    void expect_ffmpeg_shows(const std::vector<Picture>& pictures) {
        std::string fli = folder / "out.fli";
        write_pictures(fli, pictures);
        std::vector<Bytes> shown = ffmpeg_frames(fli);
        ASSERT_EQ(shown.size(), pictures.size() + 1);
        for (size_t i = 0; i <= pictures.size(); ++i) {
            // The ring frame leads back to the start: with 300 pictures, frame 300 is compared
            // with picture 0.
            Bytes expected = rgb_of(pictures[i % pictures.size()]);
            // The sizes must match first, since the mismatch search reads as many bytes from the
            // shown frame as are expected.
            ASSERT_EQ(shown[i].size(), expected.size()) << "frame " << i << " of " << pictures.size();
            auto differ = std::mismatch(expected.begin(), expected.end(), shown[i].begin());
            ASSERT_TRUE(differ.first == expected.end())
                << "frame " << i << " of " << pictures.size() << ", first at pixel " << (differ.first - expected.begin()) / 3;
        }
    }
};

// 299 changes go through the nine kinds 33 times, so each kind also follows from many different
// pictures.
TEST_F(Interop, ThreeHundredPicturesDecodeToTheSamePixels) {
    expect_ffmpeg_shows(make_pictures(300, false, 1));
}

TEST_F(Interop, FileStartingWithARawCopyDecodesToTheSamePixels) {
    expect_ffmpeg_shows(make_pictures(30, true, 2));
}

}  // namespace
