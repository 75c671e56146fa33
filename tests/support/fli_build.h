// FLI files put together byte by byte, owing nothing to the library's own record code.
// Every size field counts what its record holds, unless a test makes it lie.
#pragma once
#include <cstdint>
#include <vector>

#include "bytes.h"
#include "fli/format.h"

// A chunk of `type` holding `data`, followed by the pad byte (0) that data of odd length
// gets in a written file.
Bytes fli_chunk(uint16_t type, const Bytes& data);
// A frame of `chunks` back to back; its chunk count is their number.
Bytes fli_frame(const std::vector<Bytes>& chunks, uint16_t magic = FLI_FRAME_MAGIC);
// A finished file: the header (320x200, 8 bits, flags 3, the size of it all) and `frames`.
Bytes fli_file(int16_t frame_count, const std::vector<Bytes>& frames, uint16_t speed = 1,
               uint16_t magic = FLI_MAGIC);
// A frame or chunk whose size field says `size`, whatever it holds.
Bytes with_size(Bytes record, uint32_t size);

// Colour chunk data that sets the whole colour map: one packet of 256 entries.
Bytes whole_colour_map(const Bytes& levels);
// A line-delta chunk that sets pixel 0 of `row` to `value`.
Bytes dot_chunk(uint16_t row, uint8_t value);
