#include "fli/decode.h"

#include <cstring>

#include "fli/colour_packets.h"
#include "fli/packets.h"
#include "pc/ports.h"

namespace {

// Pixel positions are offsets into the picture, so a packet that runs past the end of a row
// goes on into the next one, and anything past the last pixel is cut off.
inline void fill_pixels(uint8_t* pixels, uint32_t at, uint8_t value, uint32_t count) {
    if (at >= FLI_PICTURE_BYTES) return;
    if (count > FLI_PICTURE_BYTES - at) count = FLI_PICTURE_BYTES - at;
    std::memset(pixels + at, value, count);
}

inline void copy_pixels(uint8_t* pixels, uint32_t at, const uint8_t* source, uint32_t count) {
    if (at >= FLI_PICTURE_BYTES) return;
    if (count > FLI_PICTURE_BYTES - at) count = FLI_PICTURE_BYTES - at;
    std::memcpy(pixels + at, source, count);
}

inline void put_literal(uint8_t* pixels, uint32_t at, const uint8_t* source, uint32_t count) {
    if (at + count <= FLI_PICTURE_BYTES) {
        copy_packet(pixels + at, source, count);
    } else {
        copy_pixels(pixels, at, source, count);
    }
}

inline void put_run(uint8_t* pixels, uint32_t at, uint8_t value, uint32_t count) {
    if (at + count <= FLI_PICTURE_BYTES) {
        fill_packet(pixels + at, value, count);
    } else {
        fill_pixels(pixels, at, value, count);
    }
}

}  // namespace

void decode_byte_run(const uint8_t* data, uint16_t length, uint8_t* pixels, uint16_t rows) {
    const uint8_t* in = data;
    const uint8_t* end = data + length;
    uint32_t row_start = 0;
    for (uint16_t row = 0; row < rows && row_start < FLI_PICTURE_BYTES; ++row, row_start += FLI_WIDTH) {
        if (in == end) return;
        uint32_t packets = *in++;
        uint32_t at = row_start;
        for (; packets > 0; --packets) {
            if (in == end) return;
            int32_t count = static_cast<int8_t>(*in++);
            if (count >= 0) {
                if (in == end) return;
                put_run(pixels, at, *in++, static_cast<uint32_t>(count));
            } else {
                count = -count;
                if (end - in < count) return;
                put_literal(pixels, at, in, static_cast<uint32_t>(count));
                in += count;
            }
            at += static_cast<uint32_t>(count);
        }
    }
}

void decode_line_delta(const uint8_t* data, uint16_t length, uint8_t* pixels) {
    if (length < 4) return;
    const uint8_t* in = data + 4;
    const uint8_t* end = data + length;
    uint32_t row_start = static_cast<uint32_t>(read_u16(data)) * FLI_WIDTH;
    for (uint32_t rows = read_u16(data + 2); rows > 0 && row_start < FLI_PICTURE_BYTES;
         --rows, row_start += FLI_WIDTH) {
        if (in == end) return;
        uint32_t packets = *in++;
        uint32_t at = row_start;
        for (; packets > 0; --packets) {
            if (end - in < 2) return;
            at += in[0];
            int32_t count = static_cast<int8_t>(in[1]);
            in += 2;
            if (count >= 0) {
                if (end - in < count) return;
                put_literal(pixels, at, in, static_cast<uint32_t>(count));
                in += count;
            } else {
                count = -count;
                if (in == end) return;
                put_run(pixels, at, *in++, static_cast<uint32_t>(count));
            }
            at += static_cast<uint32_t>(count);
        }
    }
}

void apply_colours(const uint8_t* data, uint32_t length, uint8_t* colour_map) {
    walk_colour_packets(data, length, [colour_map](uint32_t first, const uint8_t* rgb, uint32_t entries) {
        std::memcpy(colour_map + 3 * first, rgb, 3 * entries);
    });
}

void load_dac_colours(const uint8_t* data, uint32_t length) {
    walk_colour_packets(data, length, [](uint32_t first, const uint8_t* rgb, uint32_t entries) {
        // The index goes out before every entry: the DAC's own increment is not relied on.
        for (uint32_t i = 0; i < entries; ++i, rgb += 3) {
            port_out(PORT_DAC_WRITE_INDEX, static_cast<uint8_t>(first + i));
            port_out(PORT_DAC_DATA, rgb[0]);
            port_out(PORT_DAC_DATA, rgb[1]);
            port_out(PORT_DAC_DATA, rgb[2]);
        }
    });
}

void wait_vertical_retrace() {
    while ((port_in(PORT_INPUT_STATUS) & STATUS_VERTICAL_RETRACE) == 0) {
    }
}

void decode_frame(Screen* screen, const FliFrameHeader* header, const uint8_t* data, uint16_t show) {
    // The decoders lay rows and the picture out as a frame has them: on a screen of any
    // other size they would write outside its pixels.
    if (!screen_has_size(screen, FLI_WIDTH, FLI_HEIGHT)) return;
    if (show) wait_vertical_retrace();

    // The block holds the frame's size - 16 bytes, and never more than one memory block.
    uint32_t length = header->size > FLI_FRAME_HEADER_BYTES ? header->size - FLI_FRAME_HEADER_BYTES : 0;
    if (length > UINT16_MAX) length = UINT16_MAX;

    uint32_t at = 0;
    for (int16_t handled = 0; handled < header->chunk_count; ++handled) {
        if (length - at < FLI_CHUNK_HEADER_BYTES) return;
        FliChunkHeader chunk;
        fli_chunk_header_from_bytes(data + at, &chunk);
        // A size that cannot hold its own header, or runs past the frame, leaves nothing
        // trustworthy to step on by.
        if (chunk.size < FLI_CHUNK_HEADER_BYTES || chunk.size > length - at) return;
        const uint8_t* body = data + at + FLI_CHUNK_HEADER_BYTES;
        uint16_t body_length = static_cast<uint16_t>(chunk.size - FLI_CHUNK_HEADER_BYTES);

        switch (chunk.type) {
        case FLI_CHUNK_COLOURS:
            if (show) load_dac_colours(body, body_length);
            apply_colours(body, body_length, screen->colour_map);
            break;
        case FLI_CHUNK_LINE_DELTA:
            decode_line_delta(body, body_length, screen->pixels);
            break;
        case FLI_CHUNK_CLEAR:
            zero_words(screen->pixels, FLI_PICTURE_BYTES / 2);
            break;
        case FLI_CHUNK_BYTE_RUN:
            decode_byte_run(body, body_length, screen->pixels, screen->height);
            break;
        case FLI_CHUNK_RAW_COPY:
            if (body_length >= FLI_PICTURE_BYTES) {
                copy_words(body, screen->pixels, FLI_PICTURE_BYTES / 2);
            } else {
                copy_bytes(body, screen->pixels, body_length);  // a short picture gives what it has
            }
            break;
        default:
            break;
        }
        at += chunk.size;
    }
}
