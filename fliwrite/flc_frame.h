// One frame of an FLC, built from a previous and a current screen: a colour chunk of 8-bit
// levels and a pixel chunk, each left out when it would be empty. A frame of byte-run kind
// stands alone: the whole colour map, and byte runs or a raw copy, whichever is smaller. Any
// other kind carries what differs: the colour entries, and a word-oriented delta, byte runs or
// a raw copy, whichever is smallest.
//
// A raw copy is made only of pictures a multiple of 4 pixels wide: some decoders take its rows
// as if they were padded to such a width.
#pragma once
#include <cstdint>

#include "fli/screen.h"

// Whether the writer takes pictures of this size: at most FLC_WIDTH_MAX wide, and with frames
// that a reader holds.
bool flc_frame_fits(uint16_t width, uint16_t height);
// The work buffer a frame of a picture of a size that fits needs.
uint32_t flc_frame_buffer_bytes(uint16_t width, uint16_t height);
// Builds the frame in `buffer` and returns its length. The screens are of one size that fits;
// `previous` may be null for the byte-run kind.
uint32_t flc_assemble_frame(uint8_t* buffer, const Screen* previous, const Screen* current, uint16_t kind);
