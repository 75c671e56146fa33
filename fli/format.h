// The FLI file format: a 128-byte file header, then frames, each a 16-byte frame header
// followed by chunks with a 6-byte chunk header. Little-endian, packed; records are read
// and written field by field.
//
// An FLC, the later kind, has pictures of any size, colours of 8 bits a level, a frame time in
// milliseconds, the offsets of its first two frames in its header, chunks of its own (a
// word-oriented delta, 8-bit colours, a thumbnail) and frame-level chunks besides frames.
#pragma once
#include <cstdint>

constexpr uint16_t FLI_WIDTH = 320;
constexpr uint16_t FLI_HEIGHT = 200;
constexpr uint16_t FLI_PICTURE_BYTES = 64000;
constexpr uint16_t FLI_COLOUR_MAP_BYTES = 768;  // 256 entries of red, green, blue, 0 to 63

constexpr uint16_t FLI_MAGIC = 0xAF11;
constexpr uint16_t FLC_MAGIC = 0xAF12;
constexpr uint16_t FLI_FRAME_MAGIC = 0xF1FA;
constexpr uint16_t FLC_PREFIX_MAGIC = 0xF100;  // the settings of the program that made the file

constexpr uint16_t FLI_HEADER_BYTES = 128;
constexpr uint16_t FLI_FRAME_HEADER_BYTES = 16;
constexpr uint16_t FLI_CHUNK_HEADER_BYTES = 6;

struct FliHeader {
    uint32_t size;
    uint16_t magic;       // the kind: FLI_MAGIC or FLC_MAGIC
    int16_t frame_count;  // not counting the ring frame
    uint16_t width, height, depth;  // an FLI's are not read: its pictures are 320x200
    uint16_t flags;
    uint32_t speed;  // an FLI's 16 bits, in units of 65 clock units; an FLC's 32, in milliseconds
    uint8_t reserved[110];  // bytes 18 to 127 as they are; of an FLC, the fields below are among them
    uint16_t aspect_x, aspect_y;          // FLC: the pixels' shape
    uint32_t first_frame, second_frame;   // FLC: the file offsets of frames 1 and 2, 0 when not set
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
    FLC_CHUNK_COLOURS_256 = 4,  // FLC: as the colour chunk, with levels of 8 bits
    FLC_CHUNK_WORD_DELTA = 7,   // FLC: the changed lines, pixels in pairs
    FLI_CHUNK_COLOURS = 11,
    FLI_CHUNK_LINE_DELTA = 12,
    FLI_CHUNK_CLEAR = 13,
    FLI_CHUNK_BYTE_RUN = 15,
    FLI_CHUNK_RAW_COPY = 16,
    FLC_CHUNK_STAMP = 18,  // FLC: a thumbnail of the animation
};

// Colour-chunk data: a 16-bit packet count, then packets, each a skip and a count byte and
// the entries' bytes; a whole colour map is one packet of all 256 entries.
constexpr uint16_t COLOUR_PACKET_COUNT_BYTES = 2;
constexpr uint16_t COLOUR_PACKET_HEADER_BYTES = 2;
constexpr uint16_t COLOUR_MAP_DATA =
    COLOUR_PACKET_COUNT_BYTES + COLOUR_PACKET_HEADER_BYTES + FLI_COLOUR_MAP_BYTES;

// What a header tells of its file: the kind, and the size of its pictures.
inline bool fli_is_flc(const FliHeader* header) { return header->magic == FLC_MAGIC; }
inline uint16_t fli_picture_width(const FliHeader* header) { return fli_is_flc(header) ? header->width : FLI_WIDTH; }
inline uint16_t fli_picture_height(const FliHeader* header) { return fli_is_flc(header) ? header->height : FLI_HEIGHT; }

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
