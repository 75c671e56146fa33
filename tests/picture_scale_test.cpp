// The picture enlarged to its place in the window: whole multiples exactly, other places
// sharp, and the rows that show a changed band drawn alone as a whole drawing draws them.
#include "pc/picture_scale.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<uint32_t> random_picture(uint16_t width, uint16_t height, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> texels(size_t{width} * height);
    for (uint32_t& t : texels) t = 0xFF000000u | (random() & 0xFFFFFF);
    return texels;
}

std::vector<uint32_t> drawn(const PictureScale& scale, const std::vector<uint32_t>& texels) {
    std::vector<uint32_t> place(size_t(scale.place_width) * size_t(scale.place_height));
    draw_rows(scale, texels.data(), place.data(), scale.place_width, 0, scale.place_height);
    return place;
}

TEST(PictureScale, WholeMultiplesShowEachPixelExactly) {
    const uint16_t width = 8, height = 5;
    std::vector<uint32_t> texels = random_picture(width, height, 1);
    PictureScale scale = picture_scale(width, height, 3 * width, 2 * height);
    std::vector<uint32_t> place = drawn(scale, texels);
    for (int y = 0; y < 2 * height; ++y)
        for (int x = 0; x < 3 * width; ++x)
            EXPECT_EQ(place[size_t(y) * 3 * width + size_t(x)], texels[size_t(y / 2) * width + size_t(x / 3)]) << x << "," << y;
}

// 320x200 at 4:3 in 1280x960: columns four times over; rows 4.8 times, each place row a
// picture row or a blend of two next to each other, every picture row shown.
TEST(PictureScale, OtherPlacesBlendOnlyNeighboursAndShowEveryRow) {
    PictureScale scale = picture_scale(320, 200, 1280, 960);
    std::vector<bool> shown(200, false);
    for (const Tap& tap : scale.down) {
        EXPECT_TRUE(tap.second == tap.first || tap.second == tap.first + 1);
        EXPECT_LT(tap.weight, 256);
        if (tap.weight == 0) shown[tap.first] = true;
    }
    for (int row = 0; row < 200; ++row) EXPECT_TRUE(shown[size_t(row)]) << row;
    for (const Tap& tap : scale.across) EXPECT_EQ(tap.weight, 0);
}

TEST(PictureScale, TheRowsShowingABandDrawAsTheWholeDrawsThem) {
    struct Case {
        uint16_t width, height;
        int place_width, place_height;
    };
    for (Case c : {Case{320, 200, 1280, 960}, Case{320, 200, 1000, 750}, Case{640, 480, 800, 600}, Case{7, 3, 5, 2}}) {
        SCOPED_TRACE(std::to_string(c.place_width) + "x" + std::to_string(c.place_height));
        PictureScale scale = picture_scale(c.width, c.height, c.place_width, c.place_height);
        std::vector<uint32_t> before = random_picture(c.width, c.height, 2), after = before;
        std::vector<uint32_t> place = drawn(scale, before);
        int first = c.height / 3, end = c.height / 3 + 1 + c.height / 4;
        for (int y = first; y < end; ++y)
            for (int x = 0; x < c.width; ++x) after[size_t(y) * c.width + size_t(x)] ^= 0x00FFFFFF;
        int from, to;
        rows_showing(scale, first, end, &from, &to);
        draw_rows(scale, after.data(), place.data() + size_t(from) * size_t(c.place_width), c.place_width, from, to);
        EXPECT_EQ(place, drawn(scale, after));
    }
}

}  // namespace
