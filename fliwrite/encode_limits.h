// The limits the pixel encoders share.
#pragma once
#include <cstdint>

// The most pixels one run or literal packet carries.
constexpr uint16_t PACKET_MAX = 127;
// The running total of encoded row bytes at which a pixel encoder gives up and the frame
// takes a raw copy of the picture instead.
constexpr uint32_t ENCODE_LIMIT = 60000;

// The widest FLC picture the writer takes: rows go to the byte-run row encoder with a signed
// 16-bit width, and a line of the word-oriented delta then has fewer packets than its 14-bit
// count holds.
constexpr uint16_t FLC_WIDTH_MAX = INT16_MAX;
// The most bytes an FLC encoder writes for one row, beyond which it may pass its limit before
// it gives up.
constexpr uint32_t flc_row_slack(uint16_t width) { return 2u * width + 16; }
