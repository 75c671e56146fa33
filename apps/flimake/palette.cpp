#include "apps/flimake/palette.h"

#include <libimagequant.h>
#include <omp.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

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

uint32_t keys_of(Levels levels) { return levels == SIX_BIT_LEVELS ? SIX_BIT_COLOURS : EIGHT_BIT_COLOURS; }

uint32_t eight_bit_colour(const uint8_t* rgb) {
    return static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2];
}

// The key of a colour of 8-bit levels, as eight_bit_colour gives it. The levels are a
// template's, so that the loops over pixels do not ask.
template <Levels L>
uint32_t key_of(uint32_t colour) {
    if constexpr (L == EIGHT_BIT_LEVELS) return colour;
    return KEY_PARTS.red[colour >> 16] | KEY_PARTS.green[colour >> 8 & 255] | KEY_PARTS.blue[colour & 255];
}

// The levels of a key, at the colour map's levels.
void levels_of(Levels levels, uint32_t key, int level[3]) {
    const int bits = levels == SIX_BIT_LEVELS ? 6 : 8;
    const uint32_t mask = (1u << bits) - 1;
    level[0] = static_cast<int>(key >> 2 * bits);
    level[1] = static_cast<int>(key >> bits & mask);
    level[2] = static_cast<int>(key & mask);
}

uint16_t find_nearest(const Palette* palette, uint32_t key) {
    int level[3];
    levels_of(palette->levels, key, level);
    uint16_t best = 0;
    int best_distance = 1 << 30;
    for (uint16_t i = 0; i < palette->colours; ++i) {
        const uint8_t* entry = palette->colour_map + 3 * i;
        int dr = entry[0] - level[0], dg = entry[1] - level[1], db = entry[2] - level[2];
        int distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

// Pictures are put into the palette side by side: whoever finds an entry first notes it, and
// a second finder writes the same. Finding is out of line, so that the look-up stays in the
// loops over pixels.
[[gnu::noinline]] uint8_t find_and_note(Palette* palette, uint32_t key) {
    uint16_t found = find_nearest(palette, key);
    std::atomic_ref<uint16_t>(palette->nearest[key]).store(static_cast<uint16_t>(found + 1), std::memory_order_relaxed);
    return static_cast<uint8_t>(found);
}

uint8_t nearest(Palette* palette, uint32_t key) {
    uint16_t noted = std::atomic_ref<uint16_t>(palette->nearest[key]).load(std::memory_order_relaxed);
    return noted != 0 ? static_cast<uint8_t>(noted - 1) : find_and_note(palette, key);
}

uint8_t clamp_level(int level) {
    return static_cast<uint8_t>(level < 0 ? 0 : level > 255 ? 255 : level);
}

// Floyd and Steinberg's spread: 7/16 of a pixel's miss to the right, 3/16, 5/16 and 1/16
// to the row below. Misses are kept in sixteenths, in two rows with a column either side; the
// one to the right goes straight on.
template <Levels L>
void dither_to_palette(Palette* palette, const uint8_t* rgb, uint32_t width, uint32_t height, uint8_t* indices,
                       int* misses) {
    const size_t row = 3 * (size_t{width} + 2);
    std::memset(misses, 0, row * sizeof(int));
    for (uint32_t y = 0; y < height; ++y) {
        const int* here = misses + (y & 1) * row;
        int* below = misses + ((y + 1) & 1) * row;
        std::memset(below, 0, row * sizeof(int));
        int right[3] = {0, 0, 0};
        for (uint32_t x = 0; x < width; ++x, rgb += 3) {
            const int* from_above = here + 3 * (x + 1);
            uint8_t wanted[3];
            for (int c = 0; c < 3; ++c) wanted[c] = clamp_level(rgb[c] + ((from_above[c] + right[c]) >> 4));
            uint8_t index = nearest(palette, key_of<L>(eight_bit_colour(wanted)));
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

template <Levels L>
void put_into_palette(Palette* palette, const uint8_t* rgb, uint32_t pixels, uint8_t* indices) {
    uint32_t colour = eight_bit_colour(rgb);
    uint8_t index = nearest(palette, key_of<L>(colour));
    for (uint32_t i = 0; i < pixels; ++i, rgb += 3) {
        uint32_t next = eight_bit_colour(rgb);
        if (next != colour) {
            colour = next;
            index = nearest(palette, key_of<L>(colour));
        }
        indices[i] = index;
    }
}

// A table the workers share takes its counts atomically, and a count that would pass the most
// stays there.
void add_count(Levels levels, uint32_t* count, uint32_t run) {
    if (levels == SIX_BIT_LEVELS) {
        *count += run;
        return;
    }
    std::atomic_ref<uint32_t> shared(*count);
    uint32_t before = shared.fetch_add(run, std::memory_order_relaxed);
    if (before > UINT32_MAX - run) shared.store(UINT32_MAX, std::memory_order_relaxed);
}

// Pictures come in runs of one colour: a run is counted at once, and its key found once.
template <Levels L>
void count_runs(ColourCounts* counts, const uint8_t* rgb, uint32_t pixels) {
    uint32_t colour = eight_bit_colour(rgb);
    uint32_t run = 0;
    for (uint32_t i = 0; i < pixels; ++i, rgb += 3) {
        uint32_t next = eight_bit_colour(rgb);
        if (next != colour) {
            add_count(L, &counts->of[key_of<L>(colour)], run);
            colour = next;
            run = 0;
        }
        ++run;
    }
    add_count(L, &counts->of[key_of<L>(colour)], run);
}

// The counted colours go to the histogram a batch at a time.
bool add_to_histogram(liq_histogram* histogram, liq_attr* attributes, const ColourCounts* counts) {
    constexpr int BATCH = 4096;
    liq_histogram_entry entries[BATCH];
    int used = 0;
    const uint32_t keys = keys_of(counts->levels);
    for (uint32_t key = 0; key < keys; ++key) {
        if (counts->of[key] != 0) {
            int level[3];
            levels_of(counts->levels, key, level);
            liq_color colour{shown_level(counts->levels, static_cast<uint8_t>(level[0])),
                             shown_level(counts->levels, static_cast<uint8_t>(level[1])),
                             shown_level(counts->levels, static_cast<uint8_t>(level[2])), 255};
            entries[used++] = liq_histogram_entry{colour, counts->of[key]};
        }
        bool last = key + 1 == keys;
        if (used == BATCH || (last && used > 0)) {
            if (liq_histogram_add_colors(histogram, attributes, entries, used, 0) != LIQ_OK) return false;
            used = 0;
        }
    }
    return true;
}

}  // namespace

bool colour_counts_alloc(ColourCounts* counts, Levels levels) {
    counts->levels = levels;
    counts->of = static_cast<uint32_t*>(std::calloc(keys_of(levels), sizeof(uint32_t)));
    return counts->of != nullptr;
}

void colour_counts_free(ColourCounts* counts) {
    std::free(counts->of);
    counts->of = nullptr;
}

void count_colours(ColourCounts* counts, const uint8_t* rgb, uint32_t pixels) {
    if (counts->levels == SIX_BIT_LEVELS) count_runs<SIX_BIT_LEVELS>(counts, rgb, pixels);
    else count_runs<EIGHT_BIT_LEVELS>(counts, rgb, pixels);
}

void add_counts(ColourCounts* sum, const ColourCounts* counts) {
    const uint32_t keys = keys_of(sum->levels);
    for (uint32_t key = 0; key < keys; ++key) sum->of[key] += counts->of[key];
}

bool choose_palette(const ColourCounts* counts, Palette* palette) {
    const Levels levels = counts->levels;
    palette->levels = levels;
    palette->nearest = static_cast<uint16_t*>(std::calloc(keys_of(levels), sizeof(uint16_t)));
    if (palette->nearest == nullptr) return false;
    // The library's parallel steps are short and its threads spin between them: on one core
    // it chooses as soon, and the other cores stay free.
    omp_set_num_threads(1);
    liq_attr* attributes = liq_attr_create();
    if (attributes == nullptr) return false;
    if (levels == SIX_BIT_LEVELS) liq_set_min_posterization(attributes, 2);  // 6 of each level's 8 bits
    liq_histogram* histogram = liq_histogram_create(attributes);
    liq_result* result = nullptr;
    bool made = histogram && add_to_histogram(histogram, attributes, counts) &&
                liq_histogram_quantize(histogram, attributes, &result) == LIQ_OK;
    if (made) {
        const liq_palette* chosen = liq_get_palette(result);
        std::memset(palette->colour_map, 0, sizeof palette->colour_map);
        palette->colours = static_cast<uint16_t>(chosen->count);
        for (uint32_t i = 0; i < chosen->count; ++i) {
            palette->colour_map[3 * i] = map_level(levels, chosen->entries[i].r);
            palette->colour_map[3 * i + 1] = map_level(levels, chosen->entries[i].g);
            palette->colour_map[3 * i + 2] = map_level(levels, chosen->entries[i].b);
        }
        for (uint32_t i = 0; i < FLI_COLOUR_MAP_BYTES; ++i) palette->shown[i] = shown_level(levels, palette->colour_map[i]);
        liq_result_destroy(result);
    }
    if (histogram) liq_histogram_destroy(histogram);
    liq_attr_destroy(attributes);
    return made;
}

void palette_free(Palette* palette) {
    std::free(palette->nearest);
    palette->nearest = nullptr;
}

size_t dither_room(uint32_t width) { return 2 * 3 * (size_t{width} + 2); }

void map_to_palette(Palette* palette, const uint8_t* rgb, uint32_t width, uint32_t height, uint8_t* indices,
                    int* misses) {
    const bool six = palette->levels == SIX_BIT_LEVELS;
    if (misses != nullptr) {
        if (six) dither_to_palette<SIX_BIT_LEVELS>(palette, rgb, width, height, indices, misses);
        else dither_to_palette<EIGHT_BIT_LEVELS>(palette, rgb, width, height, indices, misses);
    } else if (six) {
        put_into_palette<SIX_BIT_LEVELS>(palette, rgb, width * height, indices);
    } else {
        put_into_palette<EIGHT_BIT_LEVELS>(palette, rgb, width * height, indices);
    }
}
