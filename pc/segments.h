// Segment:offset addresses. A host pointer does not fit a 16-bit segment register, so, as a
// DOS extender does, a small table of segments names host base addresses.
#pragma once
#include <cstdint>

struct FarAddress {
    uint16_t segment, offset;
};

constexpr uint16_t VIDEO_SEGMENT = 0xA000;  // 64 KB of video memory; mode 13h shows the first 64000 bytes

// A segment:offset pair for `p`, good for the service call at hand.
FarAddress far_address(const void* p);
// The host address of segment:offset, or null when the segment names nothing.
void* far_pointer(uint16_t segment, uint16_t offset);

// The host address of a linear address of the flat memory the DOS extender gives (its
// memory blocks, the video card's frame buffer once mapped), or null where nothing is.
void* flat_pointer(uint32_t linear);
