// Byte strings for the files and encoder output that tests build and expect.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fli/format.h"

typedef std::vector<uint8_t> Bytes;

Bytes operator+(Bytes a, const Bytes& b);
Bytes hex(const std::string& text);  // "03 7F 0A"
Bytes le16(uint16_t value);
Bytes le32(uint32_t value);

// An FLI file header: 320x200x8 with the fields a test varies, the rest zero.
Bytes fli_header_bytes(int16_t frame_count, uint16_t speed, uint16_t magic = FLI_MAGIC);
