#include "fli/decode_flc.h"

#include <cstring>

#include "fli/colour_packets.h"
#include "fli/decode.h"
#include "fli/packets.h"
#include "pc/ports.h"

namespace {

// One row of the picture: where it starts and how wide it is.
struct Row {
    uint8_t* start;
    uint32_t width;
};

Row row_of(const Screen* screen, uint32_t y) {
    return Row{screen->pixels + y * screen->bytes_per_row, screen->width};
}

void put_literal(Row row, uint32_t x, const uint8_t* from, uint32_t count) {
    if (x >= row.width) return;
    copy_packet(row.start + x, from, count < row.width - x ? count : row.width - x);
}

void put_run(Row row, uint32_t x, uint8_t value, uint32_t count) {
    if (x >= row.width) return;
    fill_packet(row.start + x, value, count < row.width - x ? count : row.width - x);
}

// A pair of pixels repeated: stored as words of four pairs, the last one overlapping the one
// before where that keeps the pairs in step.
void put_pairs(Row row, uint32_t x, uint8_t first, uint8_t second, uint32_t pairs) {
    if (x >= row.width) return;
    uint32_t count = 2 * pairs < row.width - x ? 2 * pairs : row.width - x;
    uint8_t* at = row.start + x;
    const uint64_t word = (first | static_cast<uint64_t>(second) << 8) * 0x0001000100010001ull;
    uint32_t i = 0;
    if (count >= 8 && count % 2 == 0) {
        for (; i + 8 < count; i += 8) std::memcpy(at + i, &word, 8);
        std::memcpy(at + count - 8, &word, 8);
        return;
    }
    for (; i + 8 <= count; i += 8) std::memcpy(at + i, &word, 8);
    for (; i < count; ++i) at[i] = (i % 2 == 0) ? first : second;
}

// The DAC takes 8 bits a level while an FLC is shown; a 6-bit colour chunk goes as the colour
// map holds it.
void load_dac_colours_64_as_256(const uint8_t* data, uint32_t length) {
    walk_colour_packets(data, length, [](uint32_t first, const uint8_t* rgb, uint32_t entries) {
        for (uint32_t i = 0; i < entries; ++i, rgb += 3) {
            port_out(PORT_DAC_WRITE_INDEX, static_cast<uint8_t>(first + i));
            for (int c = 0; c < 3; ++c) port_out(PORT_DAC_DATA, eight_bit_level(rgb[c]));
        }
    });
}

}  // namespace

uint8_t eight_bit_level(uint8_t six_bit) {
    six_bit &= 0x3F;
    return static_cast<uint8_t>(six_bit << 2 | six_bit >> 4);
}

// Each line's words: skips of lines (top bits 11, a negative count), the last pixel of a line
// of odd width (10, in the low byte), then the count of its packets (00). A packet skips
// columns, then gives pairs of pixels: that many, or one pair repeated for a negative count.
void decode_word_delta(const uint8_t* data, uint32_t length, Screen* screen) {
    if (length < 2) return;
    const uint8_t* in = data + 2;
    const uint8_t* end = data + length;
    uint32_t y = 0;
    for (uint32_t lines = read_u16(data); lines > 0 && y < screen->height;) {
        if (end - in < 2) return;
        uint16_t word = read_u16(in);
        in += 2;
        switch (word & 0xC000) {
        case 0xC000:
            y += 0x10000u - word;
            continue;
        case 0x8000:
            if (screen->width > 0) row_of(screen, y).start[screen->width - 1] = static_cast<uint8_t>(word);
            continue;
        case 0x4000:
            continue;  // a word of no kind says nothing of the line
        default:
            break;
        }
        Row row = row_of(screen, y);
        uint32_t x = 0;
        for (uint32_t packets = word; packets > 0; --packets) {
            if (end - in < 2) return;
            x += in[0];
            int32_t count = static_cast<int8_t>(in[1]);
            in += 2;
            if (count >= 0) {
                uint32_t bytes = 2 * static_cast<uint32_t>(count);
                if (static_cast<uint32_t>(end - in) < bytes) return;
                put_literal(row, x, in, bytes);
                in += bytes;
                x += bytes;
            } else {
                if (end - in < 2) return;
                put_pairs(row, x, in[0], in[1], static_cast<uint32_t>(-count));
                in += 2;
                x += 2 * static_cast<uint32_t>(-count);
            }
        }
        ++y;
        --lines;
    }
}

// Each row is filled to its width; the count of packets before it is not relied on, as files
// do not always keep it right.
void decode_flc_byte_run(const uint8_t* data, uint32_t length, Screen* screen) {
    const uint8_t* in = data;
    const uint8_t* end = data + length;
    for (uint32_t y = 0; y < screen->height; ++y) {
        if (in == end) return;
        ++in;
        Row row = row_of(screen, y);
        for (uint32_t x = 0; x < row.width;) {
            if (in == end) return;
            int32_t count = static_cast<int8_t>(*in++);
            if (count >= 0) {
                if (in == end) return;
                put_run(row, x, *in++, static_cast<uint32_t>(count));
            } else {
                count = -count;
                if (end - in < count) return;
                put_literal(row, x, in, static_cast<uint32_t>(count));
                in += count;
            }
            x += static_cast<uint32_t>(count);
        }
    }
}

void decode_flc_line_delta(const uint8_t* data, uint32_t length, Screen* screen) {
    if (length < 4) return;
    const uint8_t* in = data + 4;
    const uint8_t* end = data + length;
    uint32_t y = read_u16(data);
    for (uint32_t lines = read_u16(data + 2); lines > 0 && y < screen->height; --lines, ++y) {
        if (in == end) return;
        Row row = row_of(screen, y);
        uint32_t x = 0;
        for (uint32_t packets = *in++; packets > 0; --packets) {
            if (end - in < 2) return;
            x += in[0];
            int32_t count = static_cast<int8_t>(in[1]);
            in += 2;
            if (count >= 0) {
                if (end - in < count) return;
                put_literal(row, x, in, static_cast<uint32_t>(count));
                in += count;
            } else {
                count = -count;
                if (in == end) return;
                put_run(row, x, *in++, static_cast<uint32_t>(count));
            }
            x += static_cast<uint32_t>(count);
        }
    }
}

// A short picture gives the rows it has.
void decode_flc_raw_copy(const uint8_t* data, uint32_t length, Screen* screen) {
    if (screen->bytes_per_row == screen->width && length >= screen->pixel_count) {
        std::memcpy(screen->pixels, data, screen->pixel_count);
        return;
    }
    for (uint32_t y = 0; y < screen->height && length > 0; ++y) {
        uint32_t count = length < screen->width ? length : screen->width;
        std::memcpy(row_of(screen, y).start, data, count);
        data += count;
        length -= count;
    }
}

void apply_colours_64_as_256(const uint8_t* data, uint32_t length, uint8_t* colour_map) {
    walk_colour_packets(data, length, [colour_map](uint32_t first, const uint8_t* rgb, uint32_t entries) {
        for (uint32_t i = 0; i < 3 * entries; ++i) colour_map[3 * first + i] = eight_bit_level(rgb[i]);
    });
}

void decode_flc_frame(Screen* screen, const FliFrameHeader* header, const uint8_t* data, uint32_t length,
                      uint16_t show) {
    if (!screen_holds(screen, screen ? screen->width : 0, screen ? screen->height : 0)) return;
    if (show) wait_vertical_retrace();
    uint32_t at = 0;
    for (int16_t handled = 0; handled < header->chunk_count; ++handled) {
        if (length - at < FLI_CHUNK_HEADER_BYTES) return;
        FliChunkHeader chunk;
        fli_chunk_header_from_bytes(data + at, &chunk);
        if (chunk.size < FLI_CHUNK_HEADER_BYTES) return;  // nothing to step on by
        // A last chunk cut short, as by a missing pad byte at the end of a file, gives what
        // it has.
        uint32_t size = chunk.size < length - at ? chunk.size : length - at;
        const uint8_t* body = data + at + FLI_CHUNK_HEADER_BYTES;
        uint32_t body_length = size - FLI_CHUNK_HEADER_BYTES;
        switch (chunk.type) {
        case FLC_CHUNK_COLOURS_256:
            if (show) load_dac_colours(body, body_length);
            apply_colours(body, body_length, screen->colour_map);
            break;
        case FLI_CHUNK_COLOURS:
            if (show) load_dac_colours_64_as_256(body, body_length);
            apply_colours_64_as_256(body, body_length, screen->colour_map);
            break;
        case FLC_CHUNK_WORD_DELTA: decode_word_delta(body, body_length, screen); break;
        case FLI_CHUNK_LINE_DELTA: decode_flc_line_delta(body, body_length, screen); break;
        case FLI_CHUNK_CLEAR: screen_clear(screen); break;
        case FLI_CHUNK_BYTE_RUN: decode_flc_byte_run(body, body_length, screen); break;
        case FLI_CHUNK_RAW_COPY: decode_flc_raw_copy(body, body_length, screen); break;
        default: break;  // the thumbnail and every other kind
        }
        if (chunk.size > length - at) return;
        at += chunk.size;
    }
}
