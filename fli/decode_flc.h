// Decoding one FLC frame's chunks, already in memory, onto a screen of the file's picture
// size, rows the screen's bytes_per_row apart; with `show` also onto the display adapter (one
// retrace wait, colour chunks to the hardware palette, which takes 8 bits a level). The colour
// map holds levels of 8 bits: those of a 6-bit colour chunk become (v << 2) | (v >> 4).
//
// Rows are as wide as the picture: a packet that runs past a row's end is cut there, and
// nothing is written outside the picture or read outside the data, whatever it says.
#pragma once
#include <cstdint>
#include "fli/format.h"
#include "fli/screen.h"

void decode_flc_frame(Screen* screen, const FliFrameHeader* header, const uint8_t* data, uint32_t length,
                      uint16_t show);
// The chunks' decoders; `data` is a chunk's bytes after its header.
void decode_word_delta(const uint8_t* data, uint32_t length, Screen* screen);
void decode_flc_byte_run(const uint8_t* data, uint32_t length, Screen* screen);
void decode_flc_line_delta(const uint8_t* data, uint32_t length, Screen* screen);
void decode_flc_raw_copy(const uint8_t* data, uint32_t length, Screen* screen);
// Colours of 64 levels, as an FLI's chunk holds them, into a colour map of 256 levels (chunks of
// 256 levels go as an FLI's colours do, apply_colours).
void apply_colours_64_as_256(const uint8_t* data, uint32_t length, uint8_t* colour_map);
uint8_t eight_bit_level(uint8_t six_bit);
