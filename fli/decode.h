// Decoding one frame's chunks, already in memory, onto a screen; with `show` also onto
// the display adapter (one retrace wait, colour chunks to the hardware palette).
//
// Input is untrusted: every decoder is given the length of its data and never reads past
// it, never writes outside the 64000-byte picture or the 768-byte colour map, and ends.
// A screen that is not the size of the frame is not touched, nor is the display.
#pragma once
#include <cstdint>
#include "fli/format.h"
#include "fli/screen.h"

void decode_frame(Screen* screen, const FliFrameHeader* header, const uint8_t* data, uint16_t show);
void decode_byte_run(const uint8_t* data, uint16_t length, uint8_t* pixels, uint16_t rows);
void decode_line_delta(const uint8_t* data, uint16_t length, uint8_t* pixels);
void apply_colours(const uint8_t* data, uint32_t length, uint8_t* colour_map);

void wait_vertical_retrace();
void load_dac_colours(const uint8_t* data, uint32_t length);
