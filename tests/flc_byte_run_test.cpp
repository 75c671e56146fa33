#include "fliwrite/flc_byte_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bytes.h"
#include "fli/decode_flc.h"
#include "fliwrite/encode_limits.h"

namespace {

struct Encoded {
    bool fits;
    Bytes data;
};

// Rows `stride` bytes apart; checks that nothing is written past the limit and a row's slack.
Encoded encode(Bytes& pixels, uint16_t width, uint16_t height, uint16_t stride, uint32_t limit = UINT32_MAX) {
    Bytes colours(768);
    Screen screen{width, height, stride, pixels.data(), colours.data(), uint32_t{width} * height, nullptr};
    Bytes out(3u * width * height + 64, 0xEE);
    uint8_t* end = encode_flc_byte_run(&screen, out.data(), limit);
    const size_t bound = std::min<size_t>(out.size(), size_t{limit} + flc_row_slack(width));
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(bound), out.end(), [](uint8_t b) { return b == 0xEE; }));
    if (end == nullptr) return {false, {}};
    out.resize(static_cast<size_t>(end - out.data()));
    return {true, out};
}

TEST(FlcByteRun, RowsGoByTheirWidthWithAPadByteOfZero) {
    // Three rows of width 3, 8 bytes apart: what lies between them is not encoded.
    Bytes pixels = hex("07 07 07 EE EE EE EE EE 01 02 03 EE EE EE EE EE 05 05 06 EE EE EE EE EE");
    EXPECT_EQ(encode(pixels, 3, 3, 8).data, hex("01 03 07 01 FD 01 02 03 01 FD 05 05 06 00"));
    Bytes single = hex("09");
    EXPECT_EQ(encode(single, 1, 1, 1).data, hex("01 FF 09 00"));
}

TEST(FlcByteRun, GivesUpOnceTheRowsReachTheLimit) {
    Bytes pixels = hex("01 02 03 04 05 06 07 08 09 0A 0B 0C");  // rows of 4 bytes and a count: 6 each
    EXPECT_TRUE(encode(pixels, 4, 3, 4, 19).fits);
    EXPECT_FALSE(encode(pixels, 4, 3, 4, 18).fits);
    EXPECT_FALSE(encode(pixels, 4, 3, 4, 7).fits);
}

// Rows of any width, their packet count past 255 included, decode as the reader's decoder reads
// them, and never take fewer bytes than the least the size allows.
TEST(FlcByteRun, AnyPictureDecodesAndTakesAtLeastTheLeast) {
    std::mt19937 random(3);
    for (int trial = 0; trial < 60; ++trial) {
        const uint16_t width = static_cast<uint16_t>(trial == 0 ? 1280 : 1 + random() % 700);
        const uint16_t height = static_cast<uint16_t>(1 + random() % 6);
        Bytes pixels(size_t{width} * height);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = trial == 0 ? (i % 5 == 4 ? static_cast<uint8_t>(i) : 9)
                                   : static_cast<uint8_t>(random() % 3 ? random() % 2 : random());
        Encoded encoded = encode(pixels, width, height, width);
        ASSERT_TRUE(encoded.fits);
        EXPECT_EQ(encoded.data.size() % 2, 0u);
        EXPECT_GE(encoded.data.size(), flc_byte_run_least(width, height));
        Bytes decoded(pixels.size()), colours(768);
        Screen screen{width, height, width, decoded.data(), colours.data(), uint32_t{width} * height, nullptr};
        decode_flc_byte_run(encoded.data.data(), static_cast<uint32_t>(encoded.data.size()), &screen);
        EXPECT_EQ(decoded, pixels) << "trial " << trial << ", width " << width;
    }
    // One run of PACKET_MAX pixels a row is the least there is.
    Bytes flat(127 * 2, 4);
    EXPECT_EQ(encode(flat, 127, 2, 127).data.size(), flc_byte_run_least(127, 2));
}

}  // namespace
