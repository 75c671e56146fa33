// The DOS extender's services, interrupt 31h: memory blocks of any size in its flat memory, and
// the video card's frame buffer mapped into it, with the extender's register use. A block's
// handle is its linear address.
#include "pc/machine.h"

namespace {
constexpr uint16_t NO_MEMORY = 0x8013;
constexpr uint16_t INVALID_HANDLE = 0x8023;
constexpr uint16_t INVALID_VALUE = 0x8021;
constexpr uint16_t UNSUPPORTED_FUNCTION = 0x8001;

uint16_t fail(RegisterBlock& r, uint16_t error) {
    r.ax = error;
    return FLAG_CARRY;
}

uint32_t joined(uint16_t high, uint16_t low) { return static_cast<uint32_t>(high) << 16 | low; }

void split(uint32_t value, uint16_t* high, uint16_t* low) {
    *high = static_cast<uint16_t>(value >> 16);
    *low = static_cast<uint16_t>(value);
}
}  // namespace

uint16_t dpmi_service(RegisterBlock& r) {
    idle_work();
    switch (r.ax) {
    case DPMI_ALLOCATE_MEMORY: {
        uint32_t linear = flat_alloc(joined(r.bx, r.cx));
        if (linear == 0) return fail(r, NO_MEMORY);
        split(linear, &r.bx, &r.cx);
        split(linear, &r.si, &r.di);
        return 0;
    }
    case DPMI_FREE_MEMORY:
        return flat_free(joined(r.si, r.di)) ? 0 : fail(r, INVALID_HANDLE);
    case DPMI_MAP_PHYSICAL: {
        uint32_t physical = joined(r.bx, r.cx);
        if (physical < FRAME_BUFFER_PHYSICAL) return fail(r, INVALID_VALUE);  // only the video card's memory is there
        uint32_t linear = flat_map_frame_buffer(physical - FRAME_BUFFER_PHYSICAL, joined(r.si, r.di));
        if (linear == 0) return fail(r, INVALID_VALUE);
        split(linear, &r.bx, &r.cx);
        return 0;
    }
    default: return fail(r, UNSUPPORTED_FUNCTION);
    }
}
