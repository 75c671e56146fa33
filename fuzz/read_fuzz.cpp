// Any bytes as an FLI or FLC file: every frame is read and decoded onto a memory screen of the
// picture's size, then the whole file again onto the display set up for it (mode 13h, or for
// a larger FLC a VESA mode).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fli/display.h"
#include "fli/read.h"
#include "input_file.h"
#include "pc/testing.h"

namespace {
// A picture larger than this is not read onto a memory screen, only onto the display.
constexpr uint32_t MOST_MEMORY_PIXELS = 4u << 20;

// A memory screen whose picture and colour map are blocks of exactly their size, so that the
// sanitizer sees a write one byte past either; a screen from screen_alloc has slack after its
// picture for the alignment.
struct ExactScreen {
    std::vector<uint8_t> pixels, colours;
    Screen screen;
    ExactScreen(uint16_t width, uint16_t height)
        : pixels(size_t{width} * height), colours(FLI_COLOUR_MAP_BYTES),
          screen{width, height, width, pixels.data(), colours.data(), uint32_t{width} * height, nullptr} {}
};

bool all_zero(const uint8_t* from, const uint8_t* to) {
    return from >= to || (from[0] == 0 && std::memcmp(from, from + 1, static_cast<size_t>(to - from) - 1) == 0);
}

// Outside the picture on the display every byte must still be as the mode left it, 0: the
// sanitizer cannot see a write there, in the video memory or the card's frame buffer.
void check_outside_the_picture(const uint8_t* memory, uint32_t bytes) {
    const Screen& shown = display_screen;
    const uint8_t* end = memory + bytes;
    const uint8_t* row = shown.pixels;
    bool outside_zero = all_zero(memory, row);
    for (uint32_t y = 0; y + 1 < shown.height; ++y, row += shown.bytes_per_row)
        outside_zero = outside_zero && all_zero(row + shown.width, row + shown.bytes_per_row);
    if (!outside_zero || !all_zero(row + shown.width, end)) std::abort();
}

constexpr uint32_t VIDEO_MEMORY_BYTES = 0x10000;
constexpr uint32_t FRAME_BUFFER_BYTES = 4u << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pc_reset();
    FliHeader header;
    FliError handle = fli_open(input_file(data, size), &header);
    if (handle < 0) return 0;
    uint16_t file = static_cast<uint16_t>(handle);
    int32_t first_frame = file_tell(file);
    uint16_t width = fli_picture_width(&header), height = fli_picture_height(&header);
    if (uint32_t{width} * height <= MOST_MEMORY_PIXELS) {
        ExactScreen memory(width, height);
        while (fli_read_frame_of(&header, file, &memory.screen, 0) == FLI_OK) {
        }
    }
    file_seek(file, first_frame, 0);
    if (fli_prepare_display(&header) == FLI_OK) {
        while (fli_read_frame_of(&header, file, &display_screen, 1) == FLI_OK) {
        }
        bool vesa = display_screen.pixels < pc_video_memory() || display_screen.pixels >= pc_video_memory() + VIDEO_MEMORY_BYTES;
        if (vesa) check_outside_the_picture(pc_frame_buffer(), FRAME_BUFFER_BYTES);
        else check_outside_the_picture(pc_video_memory(), VIDEO_MEMORY_BYTES);
    }
    file_close(file);
    return 0;
}
