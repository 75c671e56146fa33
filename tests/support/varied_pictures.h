// Rows and pictures of the kinds that try the pixel encoders at the edges of their packets:
// stretches of about 3, 4, 127, 128, 255 and 256 equal or agreeing pixels, noise, and lone
// changed pixels at the ends of a row.
#pragma once
#include <algorithm>
#include <cstddef>
#include <random>

#include "bytes.h"

inline size_t draw(std::mt19937& random, size_t count) { return random() % count; }

// A length that matters to a packet, or a short or long one.
inline size_t telling_length(std::mt19937& random) {
    static const size_t lengths[] = {1, 2, 3, 4, 5, 126, 127, 128, 129, 130, 254, 255, 256, 257};
    switch (draw(random, 3)) {
        case 0: return lengths[draw(random, sizeof lengths / sizeof lengths[0])];
        case 1: return 1 + draw(random, 6);
        default: return 1 + draw(random, 300);
    }
}

// A row of `width` pixels, by `kind`: short stretches of a few values; stretches of telling
// lengths; long stretches; noise; or one value with a few pixels apart, often at the ends.
inline Bytes varied_row(std::mt19937& random, size_t width, int kind) {
    Bytes row(width);
    const uint8_t values = static_cast<uint8_t>(2 + draw(random, 3));
    for (size_t x = 0; x < width;) {
        size_t length = 1;
        if (kind % 5 == 0) length = 1 + draw(random, 5);
        if (kind % 5 == 1) length = telling_length(random);
        if (kind % 5 == 2) length = 1 + draw(random, 300);
        const uint8_t value = kind % 5 == 3 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>(draw(random, values));
        std::fill_n(row.begin() + static_cast<long>(x), std::min(length, width - x), value);
        x += length;
    }
    if (kind % 5 == 4) {
        std::fill(row.begin(), row.end(), uint8_t{7});
        for (size_t n = draw(random, 4); n > 0 && width > 0; --n) {
            const size_t x = draw(random, 2) == 0 ? width - 1 - draw(random, std::min<size_t>(width, 4)) : draw(random, width);
            row[x] = static_cast<uint8_t>(8 + draw(random, 2));
        }
    }
    return row;
}

// The next picture's row from a previous one, by `kind`: the same; a few lone pixels changed,
// often among the first or last four; every pixel changed; changed stretches between agreeing
// ones of telling lengths; a row of its own; or pixels changed here and there.
inline Bytes changed_row(std::mt19937& random, const Bytes& previous, int kind) {
    Bytes row = previous;
    const size_t width = row.size();
    if (width == 0) return row;
    switch (kind % 6) {
        case 0: break;
        case 1:
            for (size_t n = 1 + draw(random, 3); n > 0; --n) {
                const size_t end = draw(random, 2) == 0 ? width - 1 - draw(random, std::min<size_t>(width, 4))
                                                        : draw(random, std::min<size_t>(width, 4));
                row[draw(random, 3) == 0 ? draw(random, width) : end] ^= 0x40;
            }
            break;
        case 2:
            for (uint8_t& pixel : row) ++pixel;
            break;
        case 3:
            for (size_t x = telling_length(random); x < width;) {
                const size_t length = std::min(telling_length(random), width - x);
                if (draw(random, 2) == 0) {
                    std::fill_n(row.begin() + static_cast<long>(x), length, static_cast<uint8_t>(random()));
                } else {
                    for (size_t i = x; i < x + length; ++i) row[i] = static_cast<uint8_t>(previous[i] + 1 + draw(random, 3));
                }
                x += length + telling_length(random);
            }
            break;
        case 4: row = varied_row(random, width, static_cast<int>(draw(random, 5))); break;
        default: {
            const size_t one_in = draw(random, 2) == 0 ? 2 : 8;
            for (uint8_t& pixel : row) {
                if (draw(random, one_in) == 0) pixel = static_cast<uint8_t>(draw(random, 4));
            }
        }
    }
    return row;
}

// A picture of `height` rows of `width`, each of a kind drawn from `kinds`.
inline Bytes varied_picture(std::mt19937& random, size_t width, size_t height, int kinds) {
    Bytes picture;
    for (size_t y = 0; y < height; ++y) {
        const Bytes row = varied_row(random, width, static_cast<int>(draw(random, static_cast<size_t>(kinds))));
        picture.insert(picture.end(), row.begin(), row.end());
    }
    return picture;
}
