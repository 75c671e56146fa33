// The interrupt vector: software interrupts go to the service of their device.
#include "pc/interrupts.h"

#include "pc/machine.h"

uint16_t system_call(uint8_t number, const RegisterBlock* in, RegisterBlock* out) {
    check_stop();
    RegisterBlock r = *in;
    record_interrupt(number, r);
    uint16_t flags = FLAG_CARRY;
    switch (number) {
    case 0x21: flags = dos_service(r); break;
    case 0x10: flags = video_service(r); break;
    case 0x16: flags = keyboard_service(r); break;
    case 0x1A: flags = clock_service(r); break;
    default: break;  // no handler: the call comes back untouched
    }
    *out = r;
    return flags;
}
