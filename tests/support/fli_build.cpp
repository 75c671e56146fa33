#include "fli_build.h"

#include <algorithm>

Bytes fli_chunk(uint16_t type, const Bytes& data) {
    Bytes pad(data.size() % 2, 0);
    return le32(static_cast<uint32_t>(FLI_CHUNK_HEADER_BYTES + data.size() + pad.size())) + le16(type) + data + pad;
}

Bytes fli_frame(const std::vector<Bytes>& chunks, uint16_t magic) {
    Bytes body;
    for (const Bytes& chunk : chunks) body = body + chunk;
    return le32(static_cast<uint32_t>(FLI_FRAME_HEADER_BYTES + body.size())) + le16(magic) +
           le16(static_cast<uint16_t>(chunks.size())) + Bytes(8, 0) + body;
}

Bytes fli_file(int16_t frame_count, const std::vector<Bytes>& frames, uint16_t speed, uint16_t magic) {
    Bytes file = le32(0) + le16(magic) + le16(static_cast<uint16_t>(frame_count)) + le16(FLI_WIDTH) +
                 le16(FLI_HEIGHT) + le16(8) + le16(3) + le16(speed) + Bytes(110, 0);
    for (const Bytes& frame : frames) file = file + frame;
    return with_size(file, static_cast<uint32_t>(file.size()));
}

Bytes with_size(Bytes record, uint32_t size) {
    Bytes field = le32(size);
    std::copy(field.begin(), field.end(), record.begin());
    return record;
}

Bytes whole_colour_map(const Bytes& levels) { return le16(1) + Bytes{0, 0} + levels; }

Bytes dot_chunk(uint16_t row, uint8_t value) {
    return fli_chunk(FLI_CHUNK_LINE_DELTA, le16(row) + le16(1) + Bytes{1, 0, 0xFF, value});
}
