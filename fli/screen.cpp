#include "fli/screen.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fli/format.h"
#include "pc/segments.h"
#include "services/extender.h"

// A hue ring walks around the colour cube from (top, bottom, bottom) in steps of 12: green
// up, red down, blue up, green down, red up, blue down, ending one step before its start.
uint8_t default_colour_map[768] = {
    // 0: grey ramp
     0,  0,  0,  2,  2,  2,  4,  4,  4,  6,  6,  6,  8,  8,  8, 10, 10, 10,
    12, 12, 12, 14, 14, 14, 16, 16, 16, 18, 18, 18, 20, 20, 20, 22, 22, 22,
    24, 24, 24, 26, 26, 26, 28, 28, 28, 30, 30, 30, 33, 33, 33, 35, 35, 35,
    37, 37, 37, 39, 39, 39, 41, 41, 41, 43, 43, 43, 45, 45, 45, 47, 47, 47,
    49, 49, 49, 51, 51, 51, 53, 53, 53, 55, 55, 55, 57, 57, 57, 59, 59, 59,
    61, 61, 61, 63, 63, 63,
    // 32: hue ring between levels 63 and 51
    63, 51, 51, 63, 63, 51, 51, 63, 51, 51, 63, 63, 51, 51, 63, 63, 51, 63,
    // 38: hue ring between levels 63 and 39
    63, 39, 39, 63, 51, 39, 63, 63, 39, 51, 63, 39, 39, 63, 39, 39, 63, 51,
    39, 63, 63, 39, 51, 63, 39, 39, 63, 51, 39, 63, 63, 39, 63, 63, 39, 51,
    // 50: hue ring between levels 63 and 27
    63, 27, 27, 63, 39, 27, 63, 51, 27, 63, 63, 27, 51, 63, 27, 39, 63, 27,
    27, 63, 27, 27, 63, 39, 27, 63, 51, 27, 63, 63, 27, 51, 63, 27, 39, 63,
    27, 27, 63, 39, 27, 63, 51, 27, 63, 63, 27, 63, 63, 27, 51, 63, 27, 39,
    // 68: hue ring between levels 63 and 15
    63, 15, 15, 63, 27, 15, 63, 39, 15, 63, 51, 15, 63, 63, 15, 51, 63, 15,
    39, 63, 15, 27, 63, 15, 15, 63, 15, 15, 63, 27, 15, 63, 39, 15, 63, 51,
    15, 63, 63, 15, 51, 63, 15, 39, 63, 15, 27, 63, 15, 15, 63, 27, 15, 63,
    39, 15, 63, 51, 15, 63, 63, 15, 63, 63, 15, 51, 63, 15, 39, 63, 15, 27,
    // 92: hue ring between levels 63 and 3, starting with its last entry
    63,  3, 15, 63,  3,  3, 63, 15,  3, 63, 27,  3, 63, 39,  3, 63, 51,  3,
    63, 63,  3, 51, 63,  3, 39, 63,  3, 27, 63,  3, 15, 63,  3,  3, 63,  3,
     3, 63, 15,  3, 63, 27,  3, 63, 39,  3, 63, 51,  3, 63, 63,  3, 51, 63,
     3, 39, 63,  3, 27, 63,  3, 15, 63,  3,  3, 63, 15,  3, 63, 27,  3, 63,
    39,  3, 63, 51,  3, 63, 63,  3, 63, 63,  3, 51, 63,  3, 39, 63,  3, 27,
    // 122: hue ring between levels 51 and 3, starting with its last entry
    51,  3, 15, 51,  3,  3, 51, 15,  3, 51, 27,  3, 51, 39,  3, 51, 51,  3,
    39, 51,  3, 27, 51,  3, 15, 51,  3,  3, 51,  3,  3, 51, 15,  3, 51, 27,
     3, 51, 39,  3, 51, 51,  3, 39, 51,  3, 27, 51,  3, 15, 51,  3,  3, 51,
    15,  3, 51, 27,  3, 51, 39,  3, 51, 51,  3, 51, 51,  3, 39, 51,  3, 27,
    // 146: hue ring between levels 39 and 3, starting with its last entry
    39,  3, 15, 39,  3,  3, 39, 15,  3, 39, 27,  3, 39, 39,  3, 27, 39,  3,
    15, 39,  3,  3, 39,  3,  3, 39, 15,  3, 39, 27,  3, 39, 39,  3, 27, 39,
     3, 15, 39,  3,  3, 39, 15,  3, 39, 27,  3, 39, 39,  3, 39, 39,  3, 27,
    // 164: hue ring between levels 27 and 3, starting with its last entry
    27,  3, 15, 27,  3,  3, 27, 15,  3, 27, 27,  3, 15, 27,  3,  3, 27,  3,
     3, 27, 15,  3, 27, 27,  3, 15, 27,  3,  3, 27, 15,  3, 27, 27,  3, 27,
    // 176: hue ring between levels 15 and 3
    15,  3,  3, 15, 15,  3,  3, 15,  3,  3, 15, 15,  3,  3, 15, 15,  3, 15,
    // 182: hue ring between levels 27 and 15
    27, 15, 15, 27, 27, 15, 15, 27, 15, 15, 27, 27, 15, 15, 27, 27, 15, 27,
    // 188: hue ring between levels 39 and 15
    39, 15, 15, 39, 27, 15, 39, 39, 15, 27, 39, 15, 15, 39, 15, 15, 39, 27,
    15, 39, 39, 15, 27, 39, 15, 15, 39, 27, 15, 39, 39, 15, 39, 39, 15, 27,
    // 200: hue ring between levels 51 and 15
    51, 15, 15, 51, 27, 15, 51, 39, 15, 51, 51, 15, 39, 51, 15, 27, 51, 15,
    15, 51, 15, 15, 51, 27, 15, 51, 39, 15, 51, 51, 15, 39, 51, 15, 27, 51,
    15, 15, 51, 27, 15, 51, 39, 15, 51, 51, 15, 51, 51, 15, 39, 51, 15, 27,
    // 218: hue ring between levels 51 and 27
    51, 27, 27, 51, 39, 27, 51, 51, 27, 39, 51, 27, 27, 51, 27, 27, 51, 39,
    27, 51, 51, 27, 39, 51, 27, 27, 51, 39, 27, 51, 51, 27, 51, 51, 27, 39,
    // 230: hue ring between levels 51 and 39
    51, 39, 39, 51, 51, 39, 39, 51, 39, 39, 51, 51, 39, 39, 51, 51, 39, 51,
    // 236: hue ring between levels 39 and 27
    39, 27, 27, 39, 39, 27, 27, 39, 27, 27, 39, 39, 27, 27, 39, 39, 27, 39,
    // 242: greys at the ring levels
     3,  3,  3, 15, 15, 15, 27, 27, 27, 39, 39, 39, 51, 51, 51, 63, 63, 63,
    // 248: extras
    63, 22,  3, 39,  7,  5, 36, 36, 63,  0,  0,  0, 22, 22, 22, 38, 38, 38,
    52, 52, 52, 63,  0,  0,
};

Screen display_screen = {
    FLI_WIDTH,
    FLI_HEIGHT,
    FLI_WIDTH,
    static_cast<uint8_t*>(far_pointer(VIDEO_SEGMENT, 0)),
    default_colour_map,
    FLI_PICTURE_BYTES,
    nullptr,
};

// The picture starts on a 16-byte boundary 1 to 16 bytes into its block.
constexpr uint32_t PIXEL_ALIGNMENT = 16;

namespace {
// The C library's block move is many times slower for a destination that lies up to 63 bytes
// past its source modulo a page, where the processor's string move stalls on every piece; as
// where a memory screen lies beside the video memory is the heap's to say, such a block goes
// piece by piece in a loop, which does not stall.
void move_block(const void* source, void* destination, size_t count) {
    constexpr uintptr_t PAGE = 4096, NEAR = 64, PIECE = 16;
    uintptr_t distance = (reinterpret_cast<uintptr_t>(destination) - reinterpret_cast<uintptr_t>(source)) % PAGE;
    if (count < PAGE || distance == 0 || distance >= NEAR) {
        std::memcpy(destination, source, count);
        return;
    }
    const uint8_t* from = static_cast<const uint8_t*>(source);
    uint8_t* to = static_cast<uint8_t*>(destination);
    size_t whole = count - count % PIECE;
    for (size_t i = 0; i < whole; i += PIECE) {
        uint8_t piece[PIECE];
        std::memcpy(piece, from + i, PIECE);
        std::memcpy(to + i, piece, PIECE);
    }
    std::memcpy(to + whole, from + whole, count - whole);
}
}  // namespace

void* mem_alloc(uint16_t size) {
    return std::malloc(size);
}

void mem_free(void* block) {
    std::free(block);
}

// The extender's handle of a large block lies in front of it, where its user does not look.
constexpr uint32_t LARGE_BLOCK_HEADER = 16;

void* mem_alloc_large(uint32_t size) {
    uint32_t handle;
    if (size > UINT32_MAX - LARGE_BLOCK_HEADER) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(allocate_memory_block(size + LARGE_BLOCK_HEADER, &handle));
    if (block == nullptr) return nullptr;
    write_u32(block, handle);
    return block + LARGE_BLOCK_HEADER;
}

void mem_free_large(void* block) {
    if (block == nullptr) return;
    free_memory_block(read_u32(static_cast<uint8_t*>(block) - LARGE_BLOCK_HEADER));
}

void* mem_alloc_any(uint32_t size) {
    return size <= UINT16_MAX ? mem_alloc(static_cast<uint16_t>(size)) : mem_alloc_large(size);
}

void mem_free_any(void* block, uint32_t size) {
    if (size <= UINT16_MAX) mem_free(block);
    else mem_free_large(block);
}

Screen* screen_alloc(uint16_t width, uint16_t height) {
    uint32_t pixel_count = static_cast<uint32_t>(width) * height;

    Screen* screen = static_cast<Screen*>(mem_alloc(sizeof(Screen)));
    if (screen == nullptr) return nullptr;
    zero_bytes(screen, sizeof(Screen));
    screen->width = width;
    screen->height = height;
    screen->bytes_per_row = width;
    screen->pixel_count = pixel_count;

    screen->pixel_block = mem_alloc_any(pixel_count + PIXEL_ALIGNMENT);
    if (screen->pixel_block == nullptr) {
        mem_free(screen);
        return nullptr;
    }
    screen->colour_map = static_cast<uint8_t*>(mem_alloc(FLI_COLOUR_MAP_BYTES));
    if (screen->colour_map == nullptr) {
        screen_free(screen);
        return nullptr;
    }
    uint8_t* block = static_cast<uint8_t*>(screen->pixel_block);
    uintptr_t misalignment = reinterpret_cast<uintptr_t>(block) % PIXEL_ALIGNMENT;
    screen->pixels = block + (PIXEL_ALIGNMENT - misalignment);
    return screen;
}

Screen* screen_alloc_full() {
    return screen_alloc(FLI_WIDTH, FLI_HEIGHT);
}

void screen_free(Screen* screen) {
    if (screen == nullptr) return;
    if (screen->colour_map != nullptr) mem_free(screen->colour_map);
    if (screen->pixel_block != nullptr) mem_free_any(screen->pixel_block, screen->pixel_count + PIXEL_ALIGNMENT);
    mem_free(screen);
}

bool screen_has_size(const Screen* screen, uint16_t width, uint16_t height) {
    return screen != nullptr && screen->width == width && screen->height == height &&
           screen->bytes_per_row == width && screen->pixel_count == static_cast<uint32_t>(width) * height;
}

// A memory screen's rows lie back to back; only the display's may lie further apart.
bool screen_holds(const Screen* screen, uint16_t width, uint16_t height) {
    if (screen == nullptr || screen->width != width || screen->height != height ||
        screen->pixel_count != static_cast<uint32_t>(width) * height)
        return false;
    return screen->pixel_block == nullptr ? screen->bytes_per_row >= width : screen->bytes_per_row == width;
}

// A picture whose rows lie back to back moves as one block, any other row by row.
FliError screen_copy(const Screen* source, Screen* destination) {
    if (source == nullptr || !screen_holds(source, source->width, source->height) ||
        !screen_holds(destination, source->width, source->height)) {
        return FLI_ERR_RESOLUTION;
    }
    if (source->bytes_per_row == source->width && destination->bytes_per_row == source->width) {
        move_block(source->pixels, destination->pixels, source->pixel_count);
    } else {
        for (uint32_t y = 0; y < source->height; ++y)
            move_block(source->pixels + y * source->bytes_per_row, destination->pixels + y * destination->bytes_per_row,
                       source->width);
    }
    copy_words(source->colour_map, destination->colour_map, FLI_COLOUR_MAP_BYTES / 2);
    return FLI_OK;
}

void screen_clear(Screen* screen) {
    if (screen->bytes_per_row == screen->width) {
        std::memset(screen->pixels, 0, screen->pixel_count);
        return;
    }
    for (uint32_t y = 0; y < screen->height; ++y) std::memset(screen->pixels + y * screen->bytes_per_row, 0, screen->width);
}

void copy_bytes(const void* source, void* destination, uint16_t count) {
    move_block(source, destination, count);
}

void copy_words(const void* source, void* destination, uint16_t word_count) {
    move_block(source, destination, static_cast<size_t>(word_count) * 2);
}

void zero_bytes(void* destination, uint16_t count) {
    std::memset(destination, 0, count);
}

void zero_words(void* destination, uint16_t word_count) {
    std::memset(destination, 0, static_cast<size_t>(word_count) * 2);
}
