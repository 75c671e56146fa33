// Screens (a picture with its colour map) and the memory blocks they are made of.
#pragma once
#include <cstdint>
#include "fli/file.h"

struct Screen {
    uint16_t width;
    uint16_t height;
    uint16_t bytes_per_row;  // equal to width, but on a display mode wider than the picture
    uint8_t* pixels;         // first pixel of the top row, 16-byte aligned in a memory screen
    uint8_t* colour_map;     // 768 bytes: levels of 6 bits for an FLI, of 8 for an FLC
    uint32_t pixel_count;    // width * height
    void* pixel_block;       // the block holding the pixels; null for the display
};

// The screen on the display: the video memory of mode 13h with its colour map
// default_colour_map, unless an FLC is shown (fli/display.h).
extern Screen display_screen;
extern uint8_t default_colour_map[768];

void* mem_alloc(uint16_t size);  // null when no block of that size is available
void mem_free(void* block);
// A block larger than one 64 KB block, as the DOS extender gives it; null when none is.
void* mem_alloc_large(uint32_t size);
void mem_free_large(void* block);
// A block of any size: a memory block up to 64 KB, a large block past it; freed with the
// size it was asked with.
void* mem_alloc_any(uint32_t size);
void mem_free_any(void* block, uint32_t size);

// Null when any block is missing; a picture beyond one 64 KB block takes a large one.
Screen* screen_alloc(uint16_t width, uint16_t height);
Screen* screen_alloc_full();                            // 320 by 200
void screen_free(Screen* screen);                       // null does nothing
// Whether the record is that of a picture of exactly `width` by `height`, its row length
// and pixel count agreeing: only such a screen may take a frame of that size.
bool screen_has_size(const Screen* screen, uint16_t width, uint16_t height);
// The same, but for the display, whose rows lie further apart than the picture is wide on a
// display mode wider than the picture.
bool screen_holds(const Screen* screen, uint16_t width, uint16_t height);
// Between screens of different sizes nothing is copied: 0, or -7.
FliError screen_copy(const Screen* source, Screen* destination);
void screen_clear(Screen* screen);

// Block helpers; a count of 0 does nothing, regions never overlap.
void copy_bytes(const void* source, void* destination, uint16_t count);
void copy_words(const void* source, void* destination, uint16_t word_count);
void zero_bytes(void* destination, uint16_t count);
void zero_words(void* destination, uint16_t word_count);
