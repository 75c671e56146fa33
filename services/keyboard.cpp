// Keys through the keyboard BIOS.
#include "pc/interrupts.h"
#include "services/bios.h"

uint16_t read_key() {
    RegisterBlock r{};
    r.ax = KEYBOARD_READ << 8;
    system_call(INT_KEYBOARD, &r, &r);
    return r.ax;
}

uint16_t peek_key() {
    RegisterBlock r{};
    r.ax = KEYBOARD_TEST << 8;
    uint16_t flags = system_call(INT_KEYBOARD, &r, &r);
    // The zero flag, not AX, tells that no key waits, since AX then holds no key to report.
    return (flags & FLAG_ZERO) ? 0 : r.ax;
}
