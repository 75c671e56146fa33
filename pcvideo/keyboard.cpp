// Keys through the keyboard BIOS.
#include "pc/interrupts.h"
#include "pcvideo/services.h"

uint16_t read_key() {
    RegisterBlock r{};
    r.ax = 0x0000;
    system_call(0x16, &r, &r);
    return r.ax;
}

uint16_t peek_key() {
    RegisterBlock r{};
    r.ax = 0x0100;
    uint16_t flags = system_call(0x16, &r, &r);
    // The key stays in the BIOS buffer, so the next read_key returns this same one.
    return (flags & FLAG_ZERO) ? 0 : r.ax;
}
