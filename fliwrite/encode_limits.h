// The limits the pixel encoders share.
#pragma once
#include <cstdint>

// The most pixels one run or literal packet carries.
constexpr uint16_t PACKET_MAX = 127;
// The running total of encoded row bytes at which a pixel encoder gives up and the frame
// takes a raw copy of the picture instead.
constexpr uint32_t ENCODE_LIMIT = 60000;
