// The table of segments, the flat memory of the DOS extender, and the memory the machine owns.
// Video memory and the transfer area have fixed segments; any other host address is given one
// of a ring of selectors whose base is set to it, as a DOS extender does for a real-mode call.
// The flat memory holds the extender's memory blocks and the frame buffer of the video card
// once it is mapped: each region a linear address range with the host memory behind it.
#include "pc/segments.h"

#include <cstddef>
#include <cstdlib>
#include <vector>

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
alignas(4096) uint8_t frame_buffer[FRAME_BUFFER_BYTES];

// Linear addresses start above the first megabyte and its high memory, pages apart.
constexpr uint32_t FIRST_LINEAR = 0x00400000;
constexpr uint32_t PAGE = 4096;
constexpr uint32_t EXTENDED_MEMORY_BYTES = 256u << 20;  // what the extender has to give

struct Region {
    uint32_t linear, size;
    uint8_t* host;
    bool owned;  // a memory block of its own, not the frame buffer
};
struct FlatMemory {
    std::vector<Region> regions;  // in order of their linear addresses
    uint32_t given = 0;           // bytes of memory blocks given out

    void free_all() {
        for (const Region& region : regions)
            if (region.owned) std::free(region.host);
        regions.clear();
        given = 0;
    }
    // As the extender takes a program's memory back when it ends, blocks it did not free.
    ~FlatMemory() { free_all(); }
};
FlatMemory flat;

uint32_t in_pages(uint32_t size) { return (size + PAGE - 1) / PAGE * PAGE; }

// The first free range of linear addresses that holds `size`, or 0.
uint32_t free_range(uint32_t size, size_t* at) {
    uint32_t linear = FIRST_LINEAR;
    size_t i = 0;
    for (; i < flat.regions.size(); ++i) {
        if (flat.regions[i].linear - linear >= size) break;
        linear = flat.regions[i].linear + in_pages(flat.regions[i].size);
    }
    if (UINT32_MAX - linear < size) return 0;
    *at = i;
    return linear;
}

uint32_t add_region(uint32_t size, uint8_t* host, bool owned) {
    size_t at;
    uint32_t linear = size ? free_range(in_pages(size), &at) : 0;
    if (linear == 0) return 0;
    flat.regions.insert(flat.regions.begin() + static_cast<std::ptrdiff_t>(at), Region{linear, size, host, owned});
    return linear;
}

bool within(const uint8_t* p, const uint8_t* start, size_t size) {
    return p >= start && p < start + size;
}
}  // namespace

uint8_t* video_memory() { return video; }
uint8_t* transfer_area() { return area; }

uint8_t* linear_frame_buffer() { return frame_buffer; }

void reset_segments() {
    selectors = Selectors{};
    flat.free_all();
}

uint32_t flat_alloc(uint32_t size) {
    if (size == 0 || size > EXTENDED_MEMORY_BYTES - flat.given) return 0;
    uint8_t* host = static_cast<uint8_t*>(std::malloc(size));
    if (!host) return 0;
    uint32_t linear = add_region(size, host, true);
    if (linear == 0) {
        std::free(host);
        return 0;
    }
    flat.given += size;
    return linear;
}

bool flat_free(uint32_t linear) {
    for (size_t i = 0; i < flat.regions.size(); ++i) {
        const Region& region = flat.regions[i];
        if (region.linear != linear || !region.owned) continue;
        std::free(region.host);
        flat.given -= region.size;
        flat.regions.erase(flat.regions.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

uint32_t flat_map_frame_buffer(uint32_t offset, uint32_t size) {
    if (offset > FRAME_BUFFER_BYTES || size > FRAME_BUFFER_BYTES - offset) return 0;
    for (const Region& region : flat.regions)  // mapped once, as an extender keeps its mappings
        if (!region.owned && region.host == frame_buffer + offset && region.size == size) return region.linear;
    return add_region(size, frame_buffer + offset, false);
}

void* flat_pointer(uint32_t linear) {
    for (const Region& region : flat.regions)
        if (linear >= region.linear && linear - region.linear < region.size) return region.host + (linear - region.linear);
    return nullptr;
}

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
