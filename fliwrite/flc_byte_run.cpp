/*
 * Encodes a screen through the byte-run row encoder, stepping by the screen's row distance and
 * giving up at the caller's limit.
 */
#include "fliwrite/flc_byte_run.h"

#include "fliwrite/byte_run.h"
#include "fliwrite/encode_limits.h"

uint8_t* encode_flc_byte_run(const Screen* picture, uint8_t* out, uint32_t limit) {
    uint8_t* place = out;
    for (uint32_t y = 0; y < picture->height; ++y) {
        place = encode_byte_run_row(picture->pixels + y * picture->bytes_per_row, place,
                                    static_cast<int16_t>(picture->width));
        if (static_cast<uint32_t>(place - out) >= limit) return nullptr;
    }
    if ((place - out) % 2 != 0) *place++ = 0;
    return place;
}

uint32_t flc_byte_run_least(uint16_t width, uint16_t height) {
    // Rounded up: 320 pixels need 3 packets, so 7 bytes a row with the packet count.
    const uint32_t packets = (width + PACKET_MAX - 1u) / PACKET_MAX;
    return uint32_t{height} * (1 + 2 * packets);
}
