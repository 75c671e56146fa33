// The byte-run encoder: a whole picture as the data of a byte-run chunk, row by row, each
// row as runs of one value and literal stretches.
#pragma once
#include <cstdint>

// The leading bytes of `area` equal to its first byte, counted no further than `limit`.
uint16_t count_run(const uint8_t* area, uint16_t limit);

// Returns the place after the row's packets.
uint8_t* encode_byte_run_row(const uint8_t* row, uint8_t* out, int16_t width);
// Returns the place after the data and its pad byte (counted, not written), or null when
// the encoded rows reach ENCODE_LIMIT bytes.
uint8_t* encode_byte_run(const uint8_t* pixels, uint8_t* out, uint16_t width, uint16_t height);

// The most pixels one run or literal packet carries.
constexpr uint16_t PACKET_MAX = 127;
// The running total of encoded row bytes at which a pixel encoder gives up and the frame
// takes a raw copy of the picture instead.
constexpr uint32_t ENCODE_LIMIT = 60000;
