// The packets of colour chunk data, as the FLI and the FLC decoders both walk them.
#pragma once
#include <cstdint>

#include "fli/format.h"

// Walks the packets of colour chunk data and hands each packet's entries that lie inside the
// colour map to `store(first_entry, rgb, entries)`. The colour map and the hardware palette
// both take their entries from here, so they receive the same ones; a packet cut short by
// the end of the data ends the walk.
template <typename Store>
void walk_colour_packets(const uint8_t* data, uint32_t length, Store store) {
    constexpr uint32_t COLOUR_ENTRIES = FLI_COLOUR_MAP_BYTES / 3;
    const uint8_t* in = data;
    const uint8_t* end = data + length;
    if (end - in < 2) return;
    uint32_t packets = read_u16(in);
    in += 2;
    uint32_t index = 0;
    for (; packets > 0; --packets) {
        if (end - in < 2) return;
        index += in[0];
        uint32_t count = in[1] == 0 ? 256 : in[1];
        in += 2;
        if (static_cast<uint32_t>(end - in) < 3 * count) return;
        if (index < COLOUR_ENTRIES) {
            store(index, in, count < COLOUR_ENTRIES - index ? count : COLOUR_ENTRIES - index);
        }
        in += 3 * count;
        index += count;
    }
}
