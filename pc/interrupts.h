// Software interrupts of the PC: the register block and the call that raises one.
#pragma once
#include <cstdint>
#include "pc/interface.h"

struct RegisterBlock {
    uint16_t ax, bx, cx, dx, si, di, ds, es;
};

// Copies `in` into the registers, raises interrupt `number` (21h DOS; 10h, 16h, 1Ah BIOS),
// stores the registers into `out` (which may be `in`) and returns the flags word.
uint16_t system_call(uint8_t number, const RegisterBlock* in, RegisterBlock* out);
