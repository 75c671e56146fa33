// What the FLI and the FLC frame assemblers both put into a frame they build: chunk headers,
// the pad byte the encoders leave to them, and the frame's header once its chunks are in.
#pragma once
#include <cstdint>

#include "fli/format.h"

// A chunk whose data is only a count of 0 says nothing and is left out.
constexpr uint32_t EMPTY_CHUNK = FLI_CHUNK_HEADER_BYTES + 2;

inline void put_chunk_header(uint8_t* chunk, uint32_t size, uint16_t type) {
    FliChunkHeader header{size, type};
    fli_chunk_header_to_bytes(&header, chunk);
}

// The encoders leave the pad byte of data of odd length to the assembler, which makes it 0,
// so that the same pictures always give the same file.
inline uint8_t* padded(const uint8_t* data, uint8_t* end) {
    if ((end - data) % 2 != 0) *end++ = 0;
    return end;
}

// The header of the frame at `frame`, which ends at `end`, reserved bytes 0: its size.
inline uint32_t put_frame_header(uint8_t* frame, const uint8_t* end, int16_t chunk_count) {
    FliFrameHeader header{};
    header.size = static_cast<uint32_t>(end - frame);
    header.magic = FLI_FRAME_MAGIC;
    header.chunk_count = chunk_count;
    fli_frame_header_to_bytes(&header, frame);
    return header.size;
}
