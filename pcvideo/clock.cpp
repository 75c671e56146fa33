// The fine clock: the BIOS tick count refined by channel 0 of the interval timer, which
// in mode 2 counts down once per tick, so the high byte of its count tells in 256ths how
// much of the current tick remains.
#include "pc/interrupts.h"
#include "pc/ports.h"
#include "pcvideo/services.h"

void reset_timer() {
    port_out(0x43, 0x34);  // channel 0, low then high byte, mode 2, binary
    port_out(0x40, 0x00);  // reload 0, taken as 65,536
    port_out(0x40, 0x00);
}

uint32_t read_clock() {
    RegisterBlock r{};
    r.ax = 0x0000;
    system_call(0x1A, &r, &r);
    uint32_t ticks = static_cast<uint32_t>(r.cx) << 16 | r.dx;
    port_out(0x43, 0x00);  // latch channel 0
    port_in(0x40);         // low byte, not needed
    uint8_t high = port_in(0x40);
    uint8_t fraction = static_cast<uint8_t>(-high);  // 256 - H, modulo 256
    return (ticks & 0x00FFFFFF) << 8 | fraction;
}
