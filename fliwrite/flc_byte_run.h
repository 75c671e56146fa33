// Byte runs of an FLC picture: each row, by the picture's width, as runs of one value and
// literal stretches, rows read their bytes_per_row apart.
#pragma once
#include <cstdint>

#include "fli/screen.h"

// A screen at most FLC_WIDTH_MAX wide. Returns the place after the data and its pad byte (0),
// or null once the encoded rows reach `limit` bytes, having written at most `limit` +
// flc_row_slack(width) bytes.
uint8_t* encode_flc_byte_run(const Screen* picture, uint8_t* out, uint32_t limit);
// The fewest bytes any picture of this size encodes to: a packet count and one packet of two
// bytes for every PACKET_MAX pixels of each row.
uint32_t flc_byte_run_least(uint16_t width, uint16_t height);
