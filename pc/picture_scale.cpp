/*
 * Scales a picture to a place in two steps: picture_scale works out once, for each axis, which two
 * picture coordinates a place coordinate mixes and in what share, and draw_rows applies those taps
 * to texels, across first and then down. rows_showing reads the same vertical taps backwards, from
 * changed picture rows to the place rows that need drawing. A scale holds no texels, so it serves
 * until either size changes.
 */
#include "pc/picture_scale.h"

#include <algorithm>

namespace {

// The taps of one axis: `size` picture coordinates taken whole `times` times (enough to fill
// the place), then spread linearly over `place` coordinates, each at its middle.
std::vector<Tap> taps(uint32_t size, int place) {
    std::vector<Tap> out(static_cast<size_t>(std::max(place, 0)));
    if (size == 0 || place <= 0) return out;
    // Rounded up, so the enlarged axis is never shorter than the place: size 2 in place 3 gives
    // times 2 and enlarged 4, and taps {0,0,0}, {0,1,128}, {1,1,0}.
    uint32_t times = std::max<uint32_t>(1, (static_cast<uint32_t>(place) + size - 1) / size);
    uint64_t enlarged = uint64_t{size} * times;
    for (int d = 0; d < place; ++d) {
        // In 256ths of an enlarged coordinate: (d + 1/2) * enlarged / place - 1/2.
        int64_t at = ((2 * int64_t{d} + 1) * static_cast<int64_t>(enlarged) * 256) / (2 * int64_t{place}) - 128;
        at = std::clamp<int64_t>(at, 0, static_cast<int64_t>(enlarged - 1) * 256);
        uint64_t whole = static_cast<uint64_t>(at) >> 8;
        uint16_t first = static_cast<uint16_t>(whole / times);
        uint16_t second = static_cast<uint16_t>(std::min<uint64_t>(whole + 1, enlarged - 1) / times);
        // Weight 0 marks a coordinate that needs one pixel only; blend and rows_showing then
        // ignore `second`.
        out[static_cast<size_t>(d)] = Tap{first, second, first == second ? uint16_t{0} : static_cast<uint16_t>(at & 0xFF)};
    }
    return out;
}

uint32_t blend(uint32_t p, uint32_t q, uint32_t weight) {
    if (weight == 0) return p;
    uint32_t keep = 256 - weight;
    // Red and blue share one multiplication: the weights add up to 256, so blue's sum stays within
    // 16 bits and cannot carry into red.
    uint32_t red_blue = (((p & 0xFF00FF) * keep + (q & 0xFF00FF) * weight) >> 8) & 0xFF00FF;
    uint32_t green = (((p & 0x00FF00) * keep + (q & 0x00FF00) * weight) >> 8) & 0x00FF00;
    return 0xFF000000u | red_blue | green;
}

}  // namespace

PictureScale picture_scale(uint16_t width, uint16_t height, int place_width, int place_height) {
    return PictureScale{width, height, place_width, place_height, taps(width, place_width), taps(height, place_height)};
}

void rows_showing(const PictureScale& scale, int first, int end, int* from, int* to) {
    *from = scale.place_height;
    *to = 0;
    for (int d = 0; d < scale.place_height; ++d) {
        const Tap& tap = scale.down[static_cast<size_t>(d)];
        bool shows = (tap.first >= first && tap.first < end) || (tap.weight && tap.second >= first && tap.second < end);
        if (!shows) continue;
        *from = std::min(*from, d);
        *to = d + 1;
    }
    // When no row shows the range, both ends become place_height, an empty range.
    if (*to < *from) *to = *from;
}

void draw_rows(const PictureScale& scale, const uint32_t* texels, uint32_t* out, int pitch, int from, int to) {
    for (int d = from; d < to; ++d, out += pitch) {
        const Tap& down = scale.down[static_cast<size_t>(d)];
        const uint32_t* upper = texels + size_t{down.first} * scale.width;
        const uint32_t* lower = texels + size_t{down.second} * scale.width;
        for (int x = 0; x < scale.place_width; ++x) {
            const Tap& across = scale.across[static_cast<size_t>(x)];
            uint32_t top = blend(upper[across.first], upper[across.second], across.weight);
            // The lower row is blended only when it has a share, which spares whole rows that
            // work.
            out[x] = down.weight ? blend(top, blend(lower[across.first], lower[across.second], across.weight), down.weight)
                                 : top;
        }
    }
}
