#include "apps/flimake/palette.h"

#include <libimagequant.h>
#include <omp.h>

#include <atomic>
#include <cstring>

#include "apps/flimake/levels.h"

namespace {

constexpr uint16_t NOT_FOUND_YET = 0xFFFF;
constexpr int DITHER_ROW = FLI_WIDTH + 2;  // a column either side for the spread

// Each 8-bit level's 6-bit one, ready at its place in a key: a division for each level of
// each pixel was the dearest part of the run.
struct KeyParts {
    uint32_t red[256], green[256], blue[256];
};

constexpr KeyParts make_key_parts() {
    KeyParts parts{};
    for (uint32_t level = 0; level < 256; ++level) {
        uint32_t six = six_bit_level(static_cast<uint8_t>(level));
        parts.red[level] = six << 12;
        parts.green[level] = six << 6;
        parts.blue[level] = six;
    }
    return parts;
}
constexpr KeyParts KEY_PARTS = make_key_parts();

uint32_t six_bit_key(uint8_t red, uint8_t green, uint8_t blue) {
    return KEY_PARTS.red[red] | KEY_PARTS.green[green] | KEY_PARTS.blue[blue];
}

uint32_t eight_bit_colour(const uint8_t* rgb) {
    return static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2];
}

uint32_t key_of(uint32_t colour) {
    return six_bit_key(static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour));
}

uint16_t find_nearest(const Palette* palette, uint32_t key) {
    int red = key >> 12, green = key >> 6 & 63, blue = key & 63;
    uint16_t best = 0;
    int best_distance = 1 << 30;
    for (uint16_t i = 0; i < palette->colours; ++i) {
        const uint8_t* entry = palette->colour_map + 3 * i;
        int dr = entry[0] - red, dg = entry[1] - green, db = entry[2] - blue;
        int distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

// Pictures are put into the palette side by side: whoever finds an entry first notes it, and
// a second finder writes the same.
uint8_t nearest(Palette* palette, uint32_t key) {
    std::atomic_ref<uint16_t> entry(palette->nearest[key]);
    uint16_t found = entry.load(std::memory_order_relaxed);
    if (found == NOT_FOUND_YET) {
        found = find_nearest(palette, key);
        entry.store(found, std::memory_order_relaxed);
    }
    return static_cast<uint8_t>(found);
}

uint8_t clamp_level(int level) {
    return static_cast<uint8_t>(level < 0 ? 0 : level > 255 ? 255 : level);
}

// Floyd and Steinberg's spread: 7/16 of a pixel's miss to the right, 3/16, 5/16 and 1/16
// to the row below. Misses are kept in sixteenths; the one to the right goes straight on.
void dither_to_palette(Palette* palette, const uint8_t* rgb, uint8_t* indices) {
    int miss[2][DITHER_ROW * 3] = {};
    for (uint32_t y = 0; y < FLI_HEIGHT; ++y) {
        const int* here = miss[y & 1];
        int* below = miss[(y + 1) & 1];
        std::memset(below, 0, sizeof miss[0]);
        int right[3] = {0, 0, 0};
        for (uint32_t x = 0; x < FLI_WIDTH; ++x, rgb += 3) {
            const int* from_above = here + 3 * (x + 1);
            uint8_t wanted[3];
            for (int c = 0; c < 3; ++c) wanted[c] = clamp_level(rgb[c] + ((from_above[c] + right[c]) >> 4));
            uint8_t index = nearest(palette, six_bit_key(wanted[0], wanted[1], wanted[2]));
            *indices++ = index;
            const uint8_t* got = palette->shown + 3 * index;
            for (int c = 0; c < 3; ++c) {
                int error = wanted[c] - got[c];
                right[c] = error * 7;
                below[3 * x + c] += error * 3;
                below[3 * (x + 1) + c] += error * 5;
                below[3 * (x + 2) + c] += error;
            }
        }
    }
}

}  // namespace

// Pictures come in runs of one colour: a run is counted at once, and its key found once.
void count_colours(ColourCounts* counts, const uint8_t* rgb) {
    uint32_t colour = eight_bit_colour(rgb);
    uint32_t run = 0;
    for (uint32_t i = 0; i < FLI_PICTURE_BYTES; ++i, rgb += 3) {
        uint32_t next = eight_bit_colour(rgb);
        if (next != colour) {
            counts->of[key_of(colour)] += run;
            colour = next;
            run = 0;
        }
        ++run;
    }
    counts->of[key_of(colour)] += run;
    counts->any = true;
}

void add_counts(ColourCounts* sum, const ColourCounts* counts) {
    for (uint32_t key = 0; key < SIX_BIT_COLOURS; ++key) sum->of[key] += counts->of[key];
    sum->any = sum->any || counts->any;
}

// The counted colours go to the histogram a batch at a time.
bool add_to_histogram(liq_histogram* histogram, liq_attr* attributes, const ColourCounts* counts) {
    constexpr int BATCH = 4096;
    liq_histogram_entry entries[BATCH];
    int used = 0;
    for (uint32_t key = 0; key < SIX_BIT_COLOURS; ++key) {
        if (counts->of[key] != 0) {
            liq_color colour{eight_bit_level(key >> 12), eight_bit_level(key >> 6 & 63), eight_bit_level(key & 63), 255};
            entries[used++] = liq_histogram_entry{colour, counts->of[key]};
        }
        bool last = key + 1 == SIX_BIT_COLOURS;
        if (used == BATCH || (last && used > 0)) {
            if (liq_histogram_add_colors(histogram, attributes, entries, used, 0) != LIQ_OK) return false;
            used = 0;
        }
    }
    return true;
}

bool choose_palette(const ColourCounts* counts, Palette* palette) {
    // The library's parallel steps are short and its threads spin between them: on one core
    // it chooses as soon, and the other cores stay free.
    omp_set_num_threads(1);
    liq_attr* attributes = liq_attr_create();
    if (attributes == nullptr) return false;
    liq_set_min_posterization(attributes, 2);  // the colour map holds 6 of each level's 8 bits
    liq_histogram* histogram = liq_histogram_create(attributes);
    liq_result* result = nullptr;
    bool made = histogram && add_to_histogram(histogram, attributes, counts) &&
                liq_histogram_quantize(histogram, attributes, &result) == LIQ_OK;
    if (made) {
        const liq_palette* chosen = liq_get_palette(result);
        std::memset(palette->colour_map, 0, sizeof palette->colour_map);
        palette->colours = static_cast<uint16_t>(chosen->count);
        for (uint32_t i = 0; i < chosen->count; ++i) {
            palette->colour_map[3 * i] = six_bit_level(chosen->entries[i].r);
            palette->colour_map[3 * i + 1] = six_bit_level(chosen->entries[i].g);
            palette->colour_map[3 * i + 2] = six_bit_level(chosen->entries[i].b);
        }
        for (uint32_t i = 0; i < FLI_COLOUR_MAP_BYTES; ++i) palette->shown[i] = eight_bit_level(palette->colour_map[i]);
        for (uint16_t& entry : palette->nearest) entry = NOT_FOUND_YET;
        liq_result_destroy(result);
    }
    if (histogram) liq_histogram_destroy(histogram);
    liq_attr_destroy(attributes);
    return made;
}

void map_to_palette(Palette* palette, const uint8_t* rgb, uint8_t* indices, bool dither) {
    if (dither) {
        dither_to_palette(palette, rgb, indices);
        return;
    }
    uint32_t colour = eight_bit_colour(rgb);
    uint8_t index = nearest(palette, key_of(colour));
    for (uint32_t i = 0; i < FLI_PICTURE_BYTES; ++i, rgb += 3) {
        uint32_t next = eight_bit_colour(rgb);
        if (next != colour) {
            colour = next;
            index = nearest(palette, key_of(colour));
        }
        indices[i] = index;
    }
}
