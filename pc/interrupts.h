// Software interrupts of the PC: the register block and the call that raises one.
#pragma once
#include <cstdint>

struct RegisterBlock {
    uint16_t ax, bx, cx, dx, si, di, ds, es;
};

// Processor flags as a service leaves them.
constexpr uint16_t FLAG_CARRY = 0x0001;
constexpr uint16_t FLAG_ZERO = 0x0040;

// DOS's true name service (21h, AH = 60h, DS:SI path, ES:DI buffer) writes a host path, so
// its buffer holds this many bytes here.
constexpr uint16_t TRUE_NAME_BYTES = 4096;

// Copies `in` into the registers, raises interrupt `number` (21h DOS; 10h, 16h, 1Ah BIOS),
// stores the registers into `out` (which may be `in`) and returns the flags word.
uint16_t system_call(uint8_t number, const RegisterBlock* in, RegisterBlock* out);
