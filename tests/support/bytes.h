// Byte strings for the files and encoder output that tests build and expect.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

Bytes operator+(Bytes a, const Bytes& b);
Bytes hex(const std::string& text);  // "03 7F 0A"
Bytes le16(uint16_t value);
Bytes le32(uint32_t value);
// Pixels that never equal their neighbour and are never 0.
Bytes no_equal_neighbours(size_t count);
// The bytes in pieces of `size`, the last one shorter where they run out.
std::vector<Bytes> pieces(const Bytes& bytes, size_t size);
