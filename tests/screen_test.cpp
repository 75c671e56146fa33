/*
 * Checks the colour map table, the screen that stands for video memory, screens allocated in
 * memory, and the copy, clear and block helpers. The colour map tests only read a constant table.
 * The memory tests allocate screens, fill them with known bytes, call one operation and compare
 * whole buffers, so a byte too few or too many shows up. Screens are freed by hand at the end of a
 * test, and a failed ASSERT returns before that point.
 */
#include "fli/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fli/format.h"
#include "pc/segments.h"
#include "pc/testing.h"

namespace {

struct Entry {
    int index;
    uint8_t red, green, blue;
};

TEST(ScreenTest, DefaultColourMapHoldsItsTellingEntries) {
    const Entry entries[] = {
        // the grey ramp and its jump
        {0, 0, 0, 0}, {1, 2, 2, 2}, {15, 30, 30, 30}, {16, 33, 33, 33}, {31, 63, 63, 63},
        // ring starts, turns and ends, and the rings that begin one step early
        {32, 63, 51, 51}, {33, 63, 63, 51}, {37, 63, 51, 63}, {38, 63, 39, 39}, {68, 63, 15, 15},
        {91, 63, 15, 27}, {92, 63, 3, 15}, {93, 63, 3, 3}, {94, 63, 15, 3}, {121, 63, 3, 27},
        {122, 51, 3, 15}, {123, 51, 3, 3}, {145, 51, 3, 27}, {146, 39, 3, 15}, {164, 27, 3, 15},
        {175, 27, 3, 27}, {176, 15, 3, 3}, {181, 15, 3, 15}, {182, 27, 15, 15}, {241, 39, 27, 39},
        // greys at the ring levels, then the extras
        {242, 3, 3, 3}, {247, 63, 63, 63}, {248, 63, 22, 3}, {249, 39, 7, 5}, {250, 36, 36, 63},
        {251, 0, 0, 0}, {252, 22, 22, 22}, {254, 52, 52, 52}, {255, 63, 0, 0},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.index);
        // The map is packed as three bytes per entry in the order red, green, blue, so entry 33
        // sits at bytes 99 to 101.
        EXPECT_EQ(default_colour_map[3 * e.index], e.red);
        EXPECT_EQ(default_colour_map[3 * e.index + 1], e.green);
        EXPECT_EQ(default_colour_map[3 * e.index + 2], e.blue);
    }
}

// Every ring walks in steps of 12, one component at a time, and closes on itself.
TEST(ScreenTest, DefaultColourMapRingsStepByTwelveAndClose) {
    // A ring runs from its start up to the next start. The last number, 242, only ends the ring
    // before it, so the sixteen numbers bound fifteen rings over entries 32 to 241.
    const int ring_starts[] = {32, 38, 50, 68, 92, 122, 146, 164, 176, 182, 188, 200, 218, 230, 236, 242};
    for (int r = 0; r + 1 < 16; ++r) {
        SCOPED_TRACE(ring_starts[r]);
        int first = ring_starts[r], count = ring_starts[r + 1] - first;
        for (int i = 0; i < count; ++i) {
            const uint8_t* a = default_colour_map + 3 * (first + i);
            // The remainder takes the last entry back to the first. In the ring of six at 32, i =
            // 5 compares entry 37 (63, 51, 63) with entry 32 (63, 51, 51), a step of -12 in blue.
            const uint8_t* b = default_colour_map + 3 * (first + (i + 1) % count);
            int changed = 0;
            for (int c = 0; c < 3; ++c) {
                int step = b[c] - a[c];
                EXPECT_TRUE(step == 0 || step == 12 || step == -12) << "entry " << first + i;
                changed += step != 0;
            }
            // Exactly one change rules out both two equal neighbours and a step that moves two
            // components at once.
            EXPECT_EQ(changed, 1) << "entry " << first + i;
        }
    }
}

TEST(ScreenTest, DisplayScreenIsTheVideoMemoryWithTheDefaultColourMap) {
    pc_reset();
    EXPECT_EQ(display_screen.width, 320);
    EXPECT_EQ(display_screen.height, 200);
    EXPECT_EQ(display_screen.bytes_per_row, 320);
    EXPECT_EQ(display_screen.pixel_count, 64000u);
    // No block lies behind this picture, unlike a memory screen, whose pixels are found inside
    // pixel_block.
    EXPECT_EQ(display_screen.pixel_block, nullptr);
    EXPECT_EQ(display_screen.colour_map, default_colour_map);
    EXPECT_EQ(display_screen.pixels, far_pointer(VIDEO_SEGMENT, 0));
    // Offset 63999 is row 199, column 319, the last pixel. Writing it through the screen and
    // reading it back through the PC shows that both reach the same storage.
    display_screen.pixels[63999] = 0x5A;
    EXPECT_EQ(pc_video_memory()[63999], 0x5A);
}

TEST(ScreenTest, MemoryScreenHasAnAlignedPictureInsideItsBlock) {
    Screen* screen = screen_alloc_full();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->width, 320);
    EXPECT_EQ(screen->height, 200);
    EXPECT_EQ(screen->bytes_per_row, 320);
    EXPECT_EQ(screen->pixel_count, 64000u);
    ASSERT_NE(screen->colour_map, nullptr);
    uintptr_t block = reinterpret_cast<uintptr_t>(screen->pixel_block);
    uintptr_t pixels = reinterpret_cast<uintptr_t>(screen->pixels);
    EXPECT_EQ(pixels % 16, 0u);
    // The distance is never 0: a block that is already aligned still moves on by a full 16 bytes,
    // while one whose address ends in hex F moves by 1.
    EXPECT_GE(pixels - block, 1u);
    EXPECT_LE(pixels - block, 16u);
    // The whole picture and colour map are writable (the sanitizer build checks the edges).
    zero_bytes(screen->pixels, FLI_PICTURE_BYTES);
    zero_bytes(screen->colour_map, FLI_COLOUR_MAP_BYTES);
    screen_free(screen);
}

// Up to 65519 pixels (and 16 bytes of alignment) fill one block; larger pictures take a large
// block of the extender, as long as it has one.
TEST(ScreenTest, ScreensWhosePixelsWouldNotFitOneBlockTakeALargeOne) {
    pc_reset();
    // 65519 + 16 is 65535, the largest 16-bit number, and 65520 is the first count to pass it.
    // 320x205 gives 65600 pixels, the first full-width picture too large, since 204 rows make only
    // 65280.
    for (auto [width, height] : {std::pair<uint16_t, uint16_t>{65519, 1}, {65520, 1}, {320, 205}, {640, 480}, {1280, 1024}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Screen* screen = screen_alloc(width, height);
        ASSERT_NE(screen, nullptr);
        // The width is widened first so that the product is formed in 32 bits: 1280 x 1024 is
        // 1310720.
        EXPECT_EQ(screen->pixel_count, uint32_t{width} * height);
        EXPECT_EQ(screen->bytes_per_row, width);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(screen->pixels) % 16, 0u);
        // The whole picture is writable (the sanitizer build checks the edges).
        std::memset(screen->pixels, 7, screen->pixel_count);
        screen_free(screen);
    }
    // The product, 4294836225, still fits in 32 bits, so the request does not wrap round to a
    // small size that could succeed.
    EXPECT_EQ(screen_alloc(65535, 65535), nullptr);  // more than the extender has
}

TEST(ScreenTest, CopyAndClear) {
    Screen* source = screen_alloc_full();
    Screen* destination = screen_alloc_full();
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    // Pixels side by side differ by 7, and the row number added on top makes the same column
    // differ by 193 (modulo 256) from one row to the next, so a copy shifted by a pixel or a row
    // would not match.
    for (uint32_t i = 0; i < 64000; ++i) source->pixels[i] = static_cast<uint8_t>(i * 7 + i / 320);
    for (int i = 0; i < 768; ++i) source->colour_map[i] = static_cast<uint8_t>(i % 64);
    // The destination starts out as zeros, so a later match can only come from the copy.
    zero_bytes(destination->pixels, FLI_PICTURE_BYTES);
    zero_bytes(destination->colour_map, FLI_COLOUR_MAP_BYTES);

    EXPECT_EQ(screen_copy(source, destination), FLI_OK);
    EXPECT_EQ(std::vector<uint8_t>(destination->pixels, destination->pixels + 64000),
              std::vector<uint8_t>(source->pixels, source->pixels + 64000));
    EXPECT_EQ(std::vector<uint8_t>(destination->colour_map, destination->colour_map + 768),
              std::vector<uint8_t>(source->colour_map, source->colour_map + 768));

    // Clearing empties the pixels but keeps the colour map. The destination still holds the copied
    // map and serves as the reference for it.
    screen_clear(source);
    EXPECT_EQ(std::vector<uint8_t>(source->pixels, source->pixels + 64000), std::vector<uint8_t>(64000, 0));
    EXPECT_EQ(std::vector<uint8_t>(source->colour_map, source->colour_map + 768),
              std::vector<uint8_t>(destination->colour_map, destination->colour_map + 768));
    screen_free(source);
    screen_free(destination);
    // Freeing a null screen has to be accepted and do nothing harmful.
    screen_free(nullptr);
}

// A memory screen whose pixels and colour map all hold `value`.
Screen* filled(uint16_t width, uint16_t height, uint8_t value) {
    // The caller owns the result and must free it; null comes back when the allocation fails.
    Screen* screen = screen_alloc(width, height);
    if (screen == nullptr) return nullptr;
    std::fill_n(screen->pixels, screen->pixel_count, value);
    std::fill_n(screen->colour_map, FLI_COLOUR_MAP_BYTES, value);
    return screen;
}

bool holds_only(const Screen* screen, uint8_t value) {
    auto is_value = [value](uint8_t v) { return v == value; };
    return std::all_of(screen->pixels, screen->pixels + screen->pixel_count, is_value) &&
           std::all_of(screen->colour_map, screen->colour_map + FLI_COLOUR_MAP_BYTES, is_value);
}

TEST(ScreenTest, CopyBetweenScreensOfDifferentSizesCopiesNothing) {
    // Sources hold 1 and destinations hold 2, in pixels and colour map alike, so a destination
    // that still holds only 2 was not touched by a refused copy.
    Screen* full = filled(320, 200, 1);
    Screen* other_full = filled(320, 200, 2);
    Screen* small = filled(16, 16, 1);
    Screen* small_destination = filled(16, 16, 2);
    Screen* turned = filled(200, 320, 1);
    ASSERT_TRUE(full && other_full && small && small_destination && turned);
    // Records that disagree with themselves, over real pictures.
    Screen wide_rows = *full;
    // The copied record shares its pixel and colour map pointers with full, so only the original
    // is freed at the end.
    wide_rows.bytes_per_row = 640;
    Screen small_calling_itself_full = *small;
    // Its pixel_count stays 256 and so does its real picture; trusting the claimed 320x200 would
    // read far past the end.
    small_calling_itself_full.width = 320;
    small_calling_itself_full.height = 200;
    small_calling_itself_full.bytes_per_row = 320;

    struct Case {
        const char* name;
        const Screen* source;
        Screen* destination;
    };
    // The turned picture has 200 x 320 = 64000 pixels, just like its destination, so comparing
    // pixel counts alone would let it through.
    const Case cases[] = {
        {"a small source", small, other_full},
        {"a small destination", full, small_destination},
        {"as many pixels in other rows", turned, other_full},
        {"a row length unlike the width", &wide_rows, other_full},
        {"a pixel count unlike the sizes", &small_calling_itself_full, other_full},
        {"no source", nullptr, other_full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(screen_copy(c.source, c.destination), FLI_ERR_RESOLUTION);
        EXPECT_TRUE(holds_only(c.destination, 2));
    }
    // This case stays out of the table because holds_only would read through the null destination.
    EXPECT_EQ(screen_copy(full, nullptr), FLI_ERR_RESOLUTION);
    // Two small screens of equal size do copy, which shows that the refusals come from the
    // mismatch and not from the size 16x16 itself.
    EXPECT_EQ(screen_copy(small, small_destination), FLI_OK);
    EXPECT_TRUE(holds_only(small_destination, 1));
    for (Screen* screen : {full, other_full, small, small_destination, turned}) screen_free(screen);
}

// An odd pixel count leaves a last pixel that no word covers.
TEST(ScreenTest, OddPicturesAreCopiedAndClearedToTheirLastPixel) {
    // 3 x 3 makes nine pixels: four words cover eight of them, and the ninth needs a byte of its
    // own.
    Screen* source = filled(3, 3, 7);
    Screen* destination = filled(3, 3, 0);
    ASSERT_TRUE(source && destination);
    EXPECT_EQ(screen_copy(source, destination), FLI_OK);
    EXPECT_TRUE(holds_only(destination, 7));
    screen_clear(source);
    EXPECT_EQ(std::vector<uint8_t>(source->pixels, source->pixels + 9), std::vector<uint8_t>(9, 0));
    screen_free(source);
    screen_free(destination);
}

TEST(ScreenTest, BlockHelpersMoveExactlyTheirCount) {
    std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6};
    // 0xFF does not occur in the source, so the bytes beyond the count show whether a helper ran
    // too far.
    std::vector<uint8_t> bytes(6, 0xFF);
    copy_bytes(source.data(), bytes.data(), 3);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 0xFF, 0xFF, 0xFF}));
    // The count is in words, so 2 moves four bytes and the fourth one changes from 0xFF to 4.
    copy_words(source.data(), bytes.data(), 2);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4, 0xFF, 0xFF}));
    zero_words(bytes.data(), 1);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 3, 4, 0xFF, 0xFF}));
    zero_bytes(bytes.data() + 2, 3);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0xFF}));
    // A count of 0 must change nothing. The copies would bring in nonzero bytes, and the zeroing
    // calls start at the one byte still holding 0xFF, so a slip would show.
    copy_bytes(source.data(), bytes.data(), 0);
    copy_words(source.data(), bytes.data(), 0);
    zero_bytes(bytes.data() + 5, 0);
    zero_words(bytes.data() + 5, 0);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0xFF}));
}

}  // namespace
