/*
 * Converts headers between their little-endian bytes in a file and the structs the library works
 * with. Fields are moved one at a time at fixed offsets, so neither struct padding nor the
 * machine's byte order affects the file. Readers and writers mirror each other, and a changed
 * offset must change in both. None of them checks lengths or values; callers supply a full
 * header's bytes and judge the contents.
 */
#include "fli/format.h"

#include <cstring>

namespace {
constexpr uint16_t FLC_ASPECT = 38;         // x, then y
constexpr uint16_t FLC_FRAME_OFFSETS = 80;  // frame 1, then frame 2
}  // namespace

uint16_t read_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t read_u32(const uint8_t* p) {
    // Each byte is widened before its shift, since p[3] << 24 as a plain int could run into the
    // sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void write_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void write_u32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

void fli_header_from_bytes(const uint8_t bytes[FLI_HEADER_BYTES], FliHeader* header) {
    header->size = read_u32(bytes + 0);
    header->magic = read_u16(bytes + 4);
    header->frame_count = static_cast<int16_t>(read_u16(bytes + 6));
    header->width = read_u16(bytes + 8);
    header->height = read_u16(bytes + 10);
    header->depth = read_u16(bytes + 12);
    header->flags = read_u16(bytes + 14);
    header->speed = read_u16(bytes + 16);
    std::memcpy(header->reserved, bytes + 18, sizeof header->reserved);
    // Cleared first, so a header without the FLC magic holds zeros here and not what the struct
    // held before.
    header->aspect_x = header->aspect_y = 0;
    header->first_frame = header->second_frame = 0;
    if (header->magic == FLC_MAGIC) {
        // An FLC's speed takes four bytes where an FLI's takes two: 46 00 01 00 in hex reads as
        // 65,606 here, but as 70 above.
        header->speed = read_u32(bytes + 16);
        header->aspect_x = read_u16(bytes + FLC_ASPECT);
        header->aspect_y = read_u16(bytes + FLC_ASPECT + 2);
        header->first_frame = read_u32(bytes + FLC_FRAME_OFFSETS);
        header->second_frame = read_u32(bytes + FLC_FRAME_OFFSETS + 4);
    }
}

void fli_header_to_bytes(const FliHeader* header, uint8_t bytes[FLI_HEADER_BYTES]) {
    write_u32(bytes + 0, header->size);
    write_u16(bytes + 4, header->magic);
    write_u16(bytes + 6, static_cast<uint16_t>(header->frame_count));
    write_u16(bytes + 8, header->width);
    write_u16(bytes + 10, header->height);
    write_u16(bytes + 12, header->depth);
    write_u16(bytes + 14, header->flags);
    // Only the low 16 bits fit here; the full speed is kept for an FLC alone.
    write_u16(bytes + 16, static_cast<uint16_t>(header->speed));
    std::memcpy(bytes + 18, header->reserved, sizeof header->reserved);
    if (header->magic == FLC_MAGIC) {
        // These writes must follow the copy of reserved: the speed's upper half lands on bytes 18
        // and 19, which that copy has just filled and would otherwise overwrite with old values.
        write_u32(bytes + 16, header->speed);
        write_u16(bytes + FLC_ASPECT, header->aspect_x);
        write_u16(bytes + FLC_ASPECT + 2, header->aspect_y);
        write_u32(bytes + FLC_FRAME_OFFSETS, header->first_frame);
        write_u32(bytes + FLC_FRAME_OFFSETS + 4, header->second_frame);
    }
}

void fli_frame_header_from_bytes(const uint8_t bytes[FLI_FRAME_HEADER_BYTES], FliFrameHeader* header) {
    header->size = read_u32(bytes + 0);
    header->magic = read_u16(bytes + 4);
    // The count is signed, so 0x8000 and above turn negative and the frame decoders' loops handle
    // no chunks.
    header->chunk_count = static_cast<int16_t>(read_u16(bytes + 6));
    std::memcpy(header->reserved, bytes + 8, sizeof header->reserved);
}

void fli_frame_header_to_bytes(const FliFrameHeader* header, uint8_t bytes[FLI_FRAME_HEADER_BYTES]) {
    write_u32(bytes + 0, header->size);
    write_u16(bytes + 4, header->magic);
    write_u16(bytes + 6, static_cast<uint16_t>(header->chunk_count));
    std::memcpy(bytes + 8, header->reserved, sizeof header->reserved);
}

void fli_chunk_header_from_bytes(const uint8_t bytes[FLI_CHUNK_HEADER_BYTES], FliChunkHeader* header) {
    // The size counts the header itself: a chunk with a 10-byte body stores 10 plus
    // FLI_CHUNK_HEADER_BYTES, and the decoders subtract that again.
    header->size = read_u32(bytes + 0);
    header->type = read_u16(bytes + 4);
}

void fli_chunk_header_to_bytes(const FliChunkHeader* header, uint8_t bytes[FLI_CHUNK_HEADER_BYTES]) {
    write_u32(bytes + 0, header->size);
    write_u16(bytes + 4, header->type);
}
