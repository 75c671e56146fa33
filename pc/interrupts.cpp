// The interrupt vector: software interrupts go to the service of their device.
#include "pc/interrupts.h"

#include "pc/machine.h"

uint16_t system_call(uint8_t number, const RegisterBlock* in, RegisterBlock* out) {
    check_stop();
    RegisterBlock r = *in;
    record_interrupt(number, r);
    uint16_t flags = FLAG_CARRY;
    switch (number) {
    case INT_DOS: flags = dos_service(r); break;
    case INT_VIDEO: flags = video_service(r); break;
    case INT_KEYBOARD: flags = keyboard_service(r); break;
    case INT_CLOCK: flags = clock_service(r); break;
    case INT_DPMI: flags = dpmi_service(r); break;
    default: break;  // no handler: the call comes back untouched
    }
    *out = r;
    return flags;
}
