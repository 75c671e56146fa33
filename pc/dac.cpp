// The VGA DAC: 256 entries of three 6-bit levels, reached through an index register and a
// data port that takes red, green and blue in turn and then moves to the next entry.
#include <cstring>

#include "pc/machine.h"
#include "pc/testing.h"

namespace {
struct Dac {
    uint8_t levels[256][3];
    uint8_t write_index, read_index;
    uint8_t component;  // 0 red, 1 green, 2 blue
};
Dac dac;
}  // namespace

void reset_dac() { std::memset(&dac, 0, sizeof dac); }

void dac_write(uint16_t port, uint8_t value) {
    idle_work();
    if (port == 0x3C8) {
        dac.write_index = value;
        dac.component = 0;
    } else if (port == 0x3C7) {
        dac.read_index = value;
        dac.component = 0;
    } else {
        dac.levels[dac.write_index][dac.component] = value & 0x3F;
        if (++dac.component == 3) {
            dac.component = 0;
            ++dac.write_index;
        }
    }
}

uint8_t dac_read(uint16_t port) {
    idle_work();
    if (port == 0x3C8) return dac.write_index;
    if (port == 0x3C7) return 0;
    uint8_t value = dac.levels[dac.read_index][dac.component];
    if (++dac.component == 3) {
        dac.component = 0;
        ++dac.read_index;
    }
    return value;
}

uint32_t dac_colour(uint8_t index) {
    uint32_t rgb = 0;
    for (uint8_t v : dac.levels[index]) rgb = rgb << 8 | static_cast<uint32_t>((v << 2) | (v >> 4));
    return rgb;
}

DacEntry pc_dac(uint8_t index) {
    return DacEntry{dac.levels[index][0], dac.levels[index][1], dac.levels[index][2]};
}

uint32_t pc_dac_rgb(uint8_t index) { return dac_colour(index); }
