// The table of segments, and the memory the machine owns. Video memory and the transfer area
// have fixed segments; any other host address is given one of a ring of selectors whose base
// is set to it, as a DOS extender does for a real-mode call.
#include "pc/segments.h"

#include <cstddef>

#include "pc/machine.h"

namespace {
constexpr uint16_t TRANSFER_SEGMENT = 0x0060;
constexpr uint16_t FIRST_SELECTOR = 0x0100;
constexpr int SELECTORS = 16;

struct Selectors {
    const uint8_t* base[SELECTORS];
    int next;
};
Selectors selectors;

// The video memory starts a page of its own, as it does on the PC.
alignas(4096) uint8_t video[VIDEO_MEMORY_BYTES];
uint8_t area[TRANSFER_AREA_BYTES];

bool within(const uint8_t* p, const uint8_t* start, size_t size) {
    return p >= start && p < start + size;
}
}  // namespace

uint8_t* video_memory() { return video; }
uint8_t* transfer_area() { return area; }

void reset_segments() { selectors = Selectors{}; }

FarAddress far_address(const void* pointer) {
    const uint8_t* p = static_cast<const uint8_t*>(pointer);
    if (within(p, video, VIDEO_MEMORY_BYTES)) return FarAddress{VIDEO_SEGMENT, static_cast<uint16_t>(p - video)};
    if (within(p, area, TRANSFER_AREA_BYTES)) return FarAddress{TRANSFER_SEGMENT, static_cast<uint16_t>(p - area)};
    int slot = selectors.next;
    selectors.next = (slot + 1) % SELECTORS;
    selectors.base[slot] = p;
    return FarAddress{static_cast<uint16_t>(FIRST_SELECTOR + slot), 0};
}

void* far_pointer(uint16_t segment, uint16_t offset) {
    if (segment == VIDEO_SEGMENT) return video + offset;
    if (segment == TRANSFER_SEGMENT) return offset < TRANSFER_AREA_BYTES ? area + offset : nullptr;
    int slot = segment - FIRST_SELECTOR;
    if (slot < 0 || slot >= SELECTORS || !selectors.base[slot]) return nullptr;
    return const_cast<uint8_t*>(selectors.base[slot]) + offset;
}
