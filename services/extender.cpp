/*
 * Wraps three DPMI services that pass 32-bit sizes, addresses and handles as pairs of 16-bit
 * registers. Linear addresses come back in BX:CX and are turned into host pointers; a block's
 * handle is separate, and only it frees the block.
 */
#include "services/extender.h"

#include "pc/interrupts.h"
#include "pc/segments.h"

namespace {
// For example, high 0x0012 and low 0x3456 give 0x00123456.
uint32_t joined(uint16_t high, uint16_t low) { return static_cast<uint32_t>(high) << 16 | low; }

bool extender(RegisterBlock* r) { return (system_call(INT_DPMI, r, r) & FLAG_CARRY) == 0; }
}  // namespace

void* allocate_memory_block(uint32_t size, uint32_t* handle) {
    RegisterBlock r{};
    r.ax = DPMI_ALLOCATE_MEMORY;
    r.bx = static_cast<uint16_t>(size >> 16);
    r.cx = static_cast<uint16_t>(size);
    // On failure the handle is left unwritten, so it means something only beside a non-null
    // result.
    if (!extender(&r)) return nullptr;
    *handle = joined(r.si, r.di);
    return flat_pointer(joined(r.bx, r.cx));
}

void free_memory_block(uint32_t handle) {
    RegisterBlock r{};
    r.ax = DPMI_FREE_MEMORY;
    r.si = static_cast<uint16_t>(handle >> 16);
    r.di = static_cast<uint16_t>(handle);
    extender(&r);
}

void* map_physical_memory(uint32_t physical, uint32_t size) {
    RegisterBlock r{};
    r.ax = DPMI_MAP_PHYSICAL;
    r.bx = static_cast<uint16_t>(physical >> 16);
    r.cx = static_cast<uint16_t>(physical);
    r.si = static_cast<uint16_t>(size >> 16);
    r.di = static_cast<uint16_t>(size);
    if (!extender(&r)) return nullptr;
    return flat_pointer(joined(r.bx, r.cx));
}
