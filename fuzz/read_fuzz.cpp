// Any bytes as an FLI file: every frame is read and decoded onto a memory screen, then the
// whole file again onto the display.
#include <cstdlib>
#include <cstring>

#include "fli/read.h"
#include "input_file.h"
#include "pc/testing.h"

namespace {
// A memory screen whose picture and colour map are blocks of exactly their size, so that
// the sanitizer sees a write one byte past either; a screen from screen_alloc has slack
// after its picture for the alignment.
Screen exact_screen() {
    static uint8_t* pixels = new uint8_t[FLI_PICTURE_BYTES];
    static uint8_t* colours = new uint8_t[FLI_COLOUR_MAP_BYTES];
    std::memset(pixels, 0, FLI_PICTURE_BYTES);
    std::memset(colours, 0, FLI_COLOUR_MAP_BYTES);
    return Screen{FLI_WIDTH, FLI_HEIGHT, FLI_WIDTH, pixels, colours, FLI_PICTURE_BYTES, nullptr};
}

// The video memory is 64 KB, of which the picture is the first 64000 bytes: the sanitizer
// cannot see a write past the picture there, so the rest must still be as pc_reset left it.
void check_video_memory_past_the_picture() {
    const uint8_t* video = pc_video_memory();
    for (uint32_t at = FLI_PICTURE_BYTES; at < 0x10000; ++at)
        if (video[at] != 0) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pc_reset();
    Screen memory_screen = exact_screen();
    FliHeader header;
    FliError handle = fli_open(input_file(data, size), &header);
    if (handle < 0) return 0;
    uint16_t file = static_cast<uint16_t>(handle);
    while (fli_read_frame(file, &memory_screen, 0) == FLI_OK) {
    }
    file_seek(file, FLI_HEADER_BYTES, 0);
    while (fli_display_frame(file) == FLI_OK) {
    }
    file_close(file);
    check_video_memory_past_the_picture();
    return 0;
}
