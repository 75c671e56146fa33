/*
 * Encodes colour maps as packets of a skip, a count and the colours themselves. The delta
 * alternates between measuring entries that agree and entries that changed, and writes the number
 * of packets in front once it is known. The whole-map form needs no previous map and writes a
 * single fixed packet.
 */
#include "fliwrite/colours.h"

#include "fli/format.h"
#include "fli/screen.h"
#include "fliwrite/compare.h"

uint8_t* encode_colour_delta(const uint8_t* previous, const uint8_t* current, uint8_t* out,
                             uint16_t entries) {
    uint8_t* end = encode_colour_delta_unpadded(previous, current, out, entries);
    return (end - out) % 2 != 0 ? end + 1 : end;
}

uint8_t* encode_colour_delta_unpadded(const uint8_t* previous, const uint8_t* current, uint8_t* out,
                                      uint16_t entries) {
    const uint32_t bytes = 3u * entries;
    const uint16_t words = static_cast<uint16_t>(bytes / 2);
    if (count_equal_words(previous, current, words) == words) return out + 2;

    uint8_t* place = out + 2;
    uint16_t tally = 0;
    uint32_t entry = 0;
    uint32_t remaining = bytes;
    while (remaining > 0) {
        const uint32_t at = 3 * entry;
        // An entry that agrees in only some of its bytes is a changed one, not skipped.
        uint32_t skip = count_equal_bytes(previous + at, current + at, static_cast<uint16_t>(remaining)) / 3;
        remaining -= 3 * skip;
        // Agreeing entries at the end of the map need no packet.
        if (remaining == 0) break;
        *place++ = static_cast<uint8_t>(skip);
        entry += skip;
        ++tally;

        const uint32_t first = entry;
        for (;;) {
            const uint32_t from = 3 * entry;
            // This passes entries that differ in all 3 bytes; the one it stops at has an agreeing
            // byte and is tested whole below. The end test comes first, so nothing past the map is
            // compared.
            entry += count_unequal_bytes(previous + from, current + from,
                                         static_cast<uint16_t>(bytes - from)) / 3;
            if (entry == entries) break;
            if (count_equal_bytes(previous + 3 * entry, current + 3 * entry, 3) == 3) break;
            ++entry;
        }
        // At least 1, since the entry after the skip is known to differ. With all 256 changed the
        // byte written is 0, which stands for 256.
        const uint32_t count = entry - first;
        *place++ = static_cast<uint8_t>(count);
        copy_bytes(current + 3 * first, place, static_cast<uint16_t>(3 * count));
        place += 3 * count;
        remaining -= 3 * count;
    }
    write_u16(out, tally);
    return place;
}

uint8_t* encode_all_colours(uint8_t* out, const uint8_t* colour_map) {
    out[0] = 1;  // packet_count 1
    out[1] = 0;
    out[2] = 0;  // skip 0
    out[3] = 0;  // count 0 stands for 256
    copy_bytes(colour_map, out + 4, FLI_COLOUR_MAP_BYTES);
    return out + COLOUR_MAP_DATA;
}
