// The byte-run encoder: a whole picture as the data of a byte-run chunk, row by row, each
// row as runs of one value and literal stretches.
#pragma once
#include <cstdint>

// Returns the place after the row's packets.
uint8_t* encode_byte_run_row(const uint8_t* row, uint8_t* out, int16_t width);
// Returns the place after the data and its pad byte (counted, not written), or null when
// the encoded rows reach ENCODE_LIMIT bytes.
uint8_t* encode_byte_run(const uint8_t* pixels, uint8_t* out, uint16_t width, uint16_t height);
// The same but for the pad byte, for a writer that writes it: the place after the last row.
uint8_t* encode_byte_run_unpadded(const uint8_t* pixels, uint8_t* out, uint16_t width, uint16_t height);
