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

// FLC files: pictures of any size, colours of 8 bits a level, the frame time in milliseconds.
struct FlcLayout {
    uint16_t width = FLI_WIDTH, height = FLI_HEIGHT;
    uint32_t milliseconds = 70;
    bool prefix = false;         // the settings of the program that made it, before frame 1
    bool frame_offsets = true;   // the header gives the offsets of frames 1 and 2
};
// A finished FLC: its header and `frames`, the ring frame among them when the test gives one.
Bytes flc_file(int16_t frame_count, const std::vector<Bytes>& frames, const FlcLayout& layout = {});
// A prefix chunk of `bytes` settings.
Bytes flc_prefix(size_t bytes);

// Word-delta chunk data: the count of lines that have a packet count, then the words of the
// lines in turn, each made of the pieces below.
Bytes word_delta(uint16_t lines, const Bytes& words);
Bytes skip_lines(uint16_t lines);
Bytes last_pixel(uint8_t value);  // of a line of odd width
Bytes packet_count(uint16_t packets);
Bytes literal_pairs(uint8_t skip, const Bytes& pixels);  // pixels.size() / 2 pairs
Bytes repeated_pair(uint8_t skip, uint8_t times, uint8_t first, uint8_t second);

// Whole pictures of `width` by `height` as chunk data: an FLC's byte runs, each row by
// itself, and the word delta from `previous` to `current` (lines the same skipped, pairs
// repeated where they repeat, the last pixel of odd rows in its own word).
Bytes flc_byte_run(const Bytes& picture, uint16_t width, uint16_t height);
Bytes flc_word_delta(const Bytes& previous, const Bytes& current, uint16_t width, uint16_t height);
