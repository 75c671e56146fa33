// The FLI file format: a 128-byte file header, then frames, each a 16-byte frame header
// followed by chunks with a 6-byte chunk header. Little-endian, packed; records are read
// and written field by field.
#pragma once
#include <cstdint>

constexpr uint16_t FLI_WIDTH = 320;
constexpr uint16_t FLI_HEIGHT = 200;
constexpr uint16_t FLI_PICTURE_BYTES = 64000;
constexpr uint16_t FLI_COLOUR_MAP_BYTES = 768;  // 256 entries of red, green, blue, 0 to 63

constexpr uint16_t FLI_MAGIC = 0xAF11;
constexpr uint16_t FLI_FRAME_MAGIC = 0xF1FA;

constexpr uint16_t FLI_HEADER_BYTES = 128;
constexpr uint16_t FLI_FRAME_HEADER_BYTES = 16;
constexpr uint16_t FLI_CHUNK_HEADER_BYTES = 6;

struct FliHeader {
    uint32_t size;
    uint16_t magic;
    int16_t frame_count;  // not counting the ring frame
    uint16_t width, height, depth;
    uint16_t flags;
    uint16_t speed;  // in units of 65 clock units
    uint8_t reserved[110];
};

struct FliFrameHeader {
    uint32_t size;  // these 16 bytes plus all chunks
    uint16_t magic;
    int16_t chunk_count;
    uint8_t reserved[8];
};

struct FliChunkHeader {
    uint32_t size;  // these 6 bytes, the data and the pad byte
    uint16_t type;
};

enum FliChunkType : uint16_t {
    FLI_CHUNK_COLOURS = 11,
    FLI_CHUNK_LINE_DELTA = 12,
    FLI_CHUNK_CLEAR = 13,
    FLI_CHUNK_BYTE_RUN = 15,
    FLI_CHUNK_RAW_COPY = 16,
};

// Colour-chunk data: a 16-bit packet count, then packets, each a skip and a count byte and
// the entries' bytes; a whole colour map is one packet of all 256 entries.
constexpr uint16_t COLOUR_PACKET_COUNT_BYTES = 2;
constexpr uint16_t COLOUR_PACKET_HEADER_BYTES = 2;
constexpr uint16_t COLOUR_MAP_DATA =
    COLOUR_PACKET_COUNT_BYTES + COLOUR_PACKET_HEADER_BYTES + FLI_COLOUR_MAP_BYTES;

uint16_t read_u16(const uint8_t* p);
uint32_t read_u32(const uint8_t* p);
void write_u16(uint8_t* p, uint16_t v);
void write_u32(uint8_t* p, uint32_t v);

void fli_header_from_bytes(const uint8_t bytes[FLI_HEADER_BYTES], FliHeader* header);
void fli_header_to_bytes(const FliHeader* header, uint8_t bytes[FLI_HEADER_BYTES]);
void fli_frame_header_from_bytes(const uint8_t bytes[FLI_FRAME_HEADER_BYTES], FliFrameHeader* header);
void fli_frame_header_to_bytes(const FliFrameHeader* header, uint8_t bytes[FLI_FRAME_HEADER_BYTES]);
void fli_chunk_header_from_bytes(const uint8_t bytes[FLI_CHUNK_HEADER_BYTES], FliChunkHeader* header);
void fli_chunk_header_to_bytes(const FliChunkHeader* header, uint8_t bytes[FLI_CHUNK_HEADER_BYTES]);
