// The VGA DAC: 256 entries of three levels, reached through an index register and a data
// port that takes red, green and blue in turn and then moves to the next entry. Its levels
// have 6 bits, or 8 once the VESA BIOS has switched it, until the next mode is set.
#include "pc/machine.h"
#include "pc/testing.h"

namespace {
struct Dac {
    uint8_t levels[256][3];
    uint8_t write_index, read_index;
    uint8_t component;  // 0 red, 1 green, 2 blue
    uint8_t bits;       // 6, or 8 once switched
};
Dac dac{{}, 0, 0, 0, 6};
}  // namespace

void reset_dac() { dac = Dac{{}, 0, 0, 0, 6}; }

void dac_set_width(uint8_t bits) { dac.bits = bits == 8 ? 8 : 6; }
uint8_t dac_width() { return dac.bits; }

void dac_write(uint16_t port, uint8_t value) {
    idle_work();
    if (port == 0x3C8) {
        dac.write_index = value;
        dac.component = 0;
    } else if (port == 0x3C7) {
        dac.read_index = value;
        dac.component = 0;
    } else {
        dac.levels[dac.write_index][dac.component] = dac.bits == 8 ? value : value & 0x3F;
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
    for (uint8_t v : dac.levels[index])
        rgb = rgb << 8 | (dac.bits == 8 ? v : static_cast<uint32_t>((v << 2) | (v >> 4)));
    return rgb;
}

DacEntry pc_dac(uint8_t index) {
    return DacEntry{dac.levels[index][0], dac.levels[index][1], dac.levels[index][2]};
}

uint32_t pc_dac_rgb(uint8_t index) { return dac_colour(index); }
