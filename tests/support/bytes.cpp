/*
 * Joins, parses and splits byte vectors, with the low byte first wherever a number is turned into
 * bytes.
 */
#include "bytes.h"

#include <algorithm>
#include <sstream>

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes hex(const std::string& text) {
    Bytes bytes;
    std::istringstream in(text);
    std::string token;
    while (in >> token) bytes.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
    return bytes;
}

// 0x1234 becomes 34 12.
Bytes le16(uint16_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }

Bytes le32(uint32_t value) {
    return le16(static_cast<uint16_t>(value)) + le16(static_cast<uint16_t>(value >> 16));
}

Bytes no_equal_neighbours(size_t count) {
    Bytes row(count);
    // The values cycle from 1 to 5 and then return to 1.
    for (size_t i = 0; i < count; ++i) row[i] = static_cast<uint8_t>(1 + i % 5);
    return row;
}

std::vector<Bytes> pieces(const Bytes& bytes, size_t size) {
    // The size must not be 0, or the loop would never advance. Seven bytes in pieces of 3 give 3,
    // 3 and 1.
    std::vector<Bytes> all;
    for (size_t at = 0; at < bytes.size(); at += size)
        all.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(std::min(at + size, bytes.size())));
    return all;
}
