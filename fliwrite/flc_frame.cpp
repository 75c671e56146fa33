#include "fliwrite/flc_frame.h"

#include <cstring>

#include "fli/format.h"
#include "fli/read.h"
#include "fliwrite/colours.h"
#include "fliwrite/encode_limits.h"
#include "fliwrite/flc_byte_run.h"
#include "fliwrite/frame_parts.h"
#include "fliwrite/word_delta.h"
#include "fliwrite/writer.h"

namespace {

constexpr uint32_t NO_LIMIT = UINT32_MAX;
// What lies before the pixel chunk's data in the largest frame.
constexpr uint32_t BEFORE_PIXELS = FLI_FRAME_HEADER_BYTES + FLI_COLOUR_MAP_CHUNK_BYTES + FLI_CHUNK_HEADER_BYTES;

bool raw_copy_allowed(uint16_t width) { return width % 4 == 0; }

// A raw copy's data: the picture row after row, and its pad byte.
uint64_t raw_copy_bytes(uint16_t width, uint16_t height) {
    uint64_t pixels = uint64_t{width} * height;
    return pixels + pixels % 2;
}

// The most byte runs take, pad byte and all. A row takes its packet count and a count byte
// and at most as many bytes as pixels for each packet; a run packet of 3 pixels or more saves
// the count byte of the literal piece after it, and a literal piece holds up to PACKET_MAX
// pixels: so a row takes at most its pixels, a byte for every PACKET_MAX of them, and 2.
uint64_t byte_run_most(uint16_t width, uint16_t height) {
    return uint64_t{height} * (width + width / PACKET_MAX + 2u) + 1;
}

// The largest pixel data a frame of this size takes.
uint64_t pixel_data_most(uint16_t width, uint16_t height) {
    return raw_copy_allowed(width) ? raw_copy_bytes(width, height) : byte_run_most(width, height);
}

uint8_t* put_raw_copy(const Screen* picture, uint8_t* out) {
    for (uint32_t y = 0; y < picture->height; ++y, out += picture->width)
        std::memcpy(out, picture->pixels + y * picture->bytes_per_row, picture->width);
    if (picture->pixel_count % 2 != 0) *out++ = 0;
    return out;
}

// The pixel chunk's data at `data`: its type and end, or type 0 when nothing differs.
struct PixelData {
    uint16_t type;
    uint8_t* end;
};

// A raw copy, where it is allowed, once byte runs have not come in below `limit`.
PixelData runs_or_raw_copy(const Screen* current, uint8_t* data, uint32_t limit) {
    uint8_t* end = encode_flc_byte_run(current, data, limit);
    if (end != nullptr) return {FLI_CHUNK_BYTE_RUN, end};
    return {FLI_CHUNK_RAW_COPY, put_raw_copy(current, data)};
}

// The limit below which byte runs beat a raw copy, none where a raw copy is not allowed.
uint32_t raw_copy_limit(const Screen* current) {
    if (!raw_copy_allowed(current->width)) return NO_LIMIT;
    return static_cast<uint32_t>(raw_copy_bytes(current->width, current->height)) + 1;
}

// The word-oriented delta, unless byte runs are smaller or a raw copy no larger. The delta
// gives up where the largest whole picture would be smaller; byte runs are tried only when they
// could be smaller than the delta, after its data, and moved into its place when they are.
PixelData changes(const Screen* previous, const Screen* current, uint8_t* data) {
    const uint32_t largest = static_cast<uint32_t>(pixel_data_most(current->width, current->height));
    uint8_t* delta_end = encode_word_delta(previous, current, data, largest + 1);
    if (delta_end == data + 2) return {0, data};
    if (delta_end == nullptr) return runs_or_raw_copy(current, data, raw_copy_limit(current));
    const uint32_t delta = static_cast<uint32_t>(delta_end - data);
    // Below the delta, pad byte and all.
    const uint32_t runs_limit = delta - 1;
    if (flc_byte_run_least(current->width, current->height) < runs_limit) {
        uint8_t* runs = data + delta;
        uint8_t* runs_end = encode_flc_byte_run(current, runs, runs_limit);
        if (runs_end != nullptr) {
            std::memcpy(data, runs, static_cast<size_t>(runs_end - runs));
            return {FLI_CHUNK_BYTE_RUN, data + (runs_end - runs)};
        }
    }
    return {FLC_CHUNK_WORD_DELTA, delta_end};
}

}  // namespace

bool flc_frame_fits(uint16_t width, uint16_t height) {
    return width > 0 && height > 0 && width <= FLC_WIDTH_MAX &&
           BEFORE_PIXELS - FLI_FRAME_HEADER_BYTES + pixel_data_most(width, height) <= FLC_FRAME_DATA_MAX;
}

// Room for two attempts at the pixel data, the delta's and then smaller byte runs, each of
// which may pass its limit, at most the largest pixel data, by one row.
uint32_t flc_frame_buffer_bytes(uint16_t width, uint16_t height) {
    return static_cast<uint32_t>(BEFORE_PIXELS + 2 * pixel_data_most(width, height) + flc_row_slack(width));
}

uint32_t flc_assemble_frame(uint8_t* buffer, const Screen* previous, const Screen* current, uint16_t kind) {
    const bool whole = kind == FLI_CHUNK_BYTE_RUN;
    int16_t chunk_count = 0;
    uint8_t* chunk = buffer + FLI_FRAME_HEADER_BYTES;
    uint8_t* data = chunk + FLI_CHUNK_HEADER_BYTES;
    uint8_t* end = whole ? encode_all_colours(data, current->colour_map)
                         : padded(data, encode_colour_delta_unpadded(previous->colour_map, current->colour_map, data, 256));
    if (end - chunk != EMPTY_CHUNK) {
        put_chunk_header(chunk, static_cast<uint32_t>(end - chunk), FLC_CHUNK_COLOURS_256);
        ++chunk_count;
        chunk = end;
    }

    data = chunk + FLI_CHUNK_HEADER_BYTES;
    PixelData pixels = whole ? runs_or_raw_copy(current, data, raw_copy_limit(current)) : changes(previous, current, data);
    if (pixels.type != 0) {
        put_chunk_header(chunk, static_cast<uint32_t>(pixels.end - chunk), pixels.type);
        ++chunk_count;
        chunk = pixels.end;
    }

    return put_frame_header(buffer, chunk, chunk_count);
}
