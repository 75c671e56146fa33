// The fine clock: the BIOS tick count refined by channel 0 of the interval timer, which
// in mode 2 counts down once per tick, so the high byte of its count tells in 256ths how
// much of the current tick remains.
#include "pc/interrupts.h"
#include "pc/ports.h"
#include "services/bios.h"

namespace {
constexpr uint8_t CHANNEL_0_RATE_GENERATOR = 0x34;  // low then high byte, mode 2, binary
constexpr uint8_t CHANNEL_0_LATCH = 0x00;
}  // namespace

void reset_timer() {
    port_out(PORT_TIMER_CONTROL, CHANNEL_0_RATE_GENERATOR);
    port_out(PORT_TIMER_0, 0x00);  // reload 0, taken as 65,536
    port_out(PORT_TIMER_0, 0x00);
}

uint32_t read_ticks() {
    RegisterBlock r{};
    r.ax = CLOCK_READ_TICKS << 8;
    system_call(INT_CLOCK, &r, &r);
    return static_cast<uint32_t>(r.cx) << 16 | r.dx;
}

uint32_t read_clock() {
    uint32_t ticks = read_ticks();
    port_out(PORT_TIMER_CONTROL, CHANNEL_0_LATCH);
    port_in(PORT_TIMER_0);  // low byte, not needed
    uint8_t high = port_in(PORT_TIMER_0);
    uint8_t fraction = static_cast<uint8_t>(-high);  // 256 - H, modulo 256
    return (ticks & 0x00FFFFFF) << 8 | fraction;
}
