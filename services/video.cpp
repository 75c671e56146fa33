// The video mode through the video BIOS and its VESA extension.
#include "pc/interrupts.h"
#include "pc/segments.h"
#include "services/bios.h"

uint16_t get_video_mode() {
    RegisterBlock r{};
    r.ax = VIDEO_GET_MODE << 8;
    system_call(INT_VIDEO, &r, &r);
    return r.ax & 0x00FF;
}

uint8_t screen_columns() {
    RegisterBlock r{};
    r.ax = VIDEO_GET_MODE << 8;
    system_call(INT_VIDEO, &r, &r);
    // The same call returns the columns in AH: an AX of 0x5003 means mode 3 with 0x50, or 80,
    // columns.
    return static_cast<uint8_t>(r.ax >> 8);
}

void set_video_mode(uint8_t mode) {
    RegisterBlock r{};
    r.ax = static_cast<uint16_t>(VIDEO_SET_MODE << 8 | mode);
    system_call(INT_VIDEO, &r, &r);
}

namespace {
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Passes the block in ES:DI for the BIOS to fill. Success is the whole of AX equal to VBE_DONE,
// not the carry flag.
bool vesa(RegisterBlock* r, void* block) {
    FarAddress at = far_address(block);
    r->es = at.segment;
    r->di = at.offset;
    system_call(INT_VIDEO, r, r);
    return r->ax == VBE_DONE;
}
}  // namespace

uint16_t vesa_modes(uint16_t* modes, uint16_t room) {
    uint8_t information[VBE_INFORMATION_BYTES] = {'V', 'B', 'E', '2'};
    RegisterBlock r{};
    r.ax = VBE_CONTROLLER_INFORMATION;
    // The block went in as "VBE2" and comes back as "VESA", so an E in second place shows that the
    // BIOS filled it.
    if (!vesa(&r, information) || information[0] != 'V' || information[1] != 'E') return 0;
    // The list's far pointer is stored offset first, with its segment two bytes on.
    const uint8_t* list = static_cast<const uint8_t*>(
        far_pointer(le16(information + VBE_INFORMATION_MODES + 2), le16(information + VBE_INFORMATION_MODES)));
    uint16_t count = 0;
    for (; list && count < room && le16(list) != VBE_MODE_LIST_END; list += 2) modes[count++] = le16(list);
    return count;
}

bool vesa_mode_information(uint16_t mode, VesaModeInformation* information) {
    uint8_t block[VBE_MODE_INFORMATION_BYTES] = {};
    RegisterBlock r{};
    r.ax = VBE_MODE_INFORMATION;
    r.cx = mode;
    if (!vesa(&r, block)) return false;
    constexpr uint8_t PACKED_PIXELS = 4;
    // Every bit of VBE_MODE_USABLE must be set, not just one of them. The caller's structure stays
    // untouched when a mode is turned down.
    if ((le16(block + VBE_MODE_ATTRIBUTES) & VBE_MODE_USABLE) != VBE_MODE_USABLE ||
        block[VBE_MODE_BITS_PER_PIXEL] != 8 || block[VBE_MODE_MEMORY_MODEL] != PACKED_PIXELS)
        return false;
    information->width = le16(block + VBE_MODE_WIDTH);
    information->height = le16(block + VBE_MODE_HEIGHT);
    // A line can take more bytes than the width has pixels, so rows must be stepped by this value.
    information->bytes_per_line = le16(block + VBE_MODE_BYTES_PER_LINE);
    information->frame_buffer = le16(block + VBE_MODE_FRAME_BUFFER) |
                                static_cast<uint32_t>(le16(block + VBE_MODE_FRAME_BUFFER + 2)) << 16;
    return true;
}

bool set_vesa_mode(uint16_t mode) {
    RegisterBlock r{};
    r.ax = VBE_SET_MODE;
    r.bx = mode | VBE_LINEAR_FRAME_BUFFER;
    system_call(INT_VIDEO, &r, &r);
    return r.ax == VBE_DONE;
}

uint16_t current_display_mode() {
    constexpr uint16_t MODE_NUMBER = 0x01FF;  // without the flags of how it was set
    RegisterBlock r{};
    r.ax = VBE_GET_MODE;
    system_call(INT_VIDEO, &r, &r);
    // With the flags masked off, 0x4101 gives 0x0101. When the VESA call fails, the plain BIOS
    // mode answers instead.
    return r.ax == VBE_DONE ? r.bx & MODE_NUMBER : get_video_mode();
}

uint8_t set_dac_width(uint8_t bits) {
    RegisterBlock r{};
    r.ax = VBE_DAC_WIDTH;
    // The wanted width goes in BH, and BL 0 selects setting it: 8 bits give 0x0800.
    r.bx = static_cast<uint16_t>(bits << 8);
    system_call(INT_VIDEO, &r, &r);
    // BH returns the width actually set, which can be less than asked; without the service the DAC
    // counts as 6 bits.
    return r.ax == VBE_DONE ? static_cast<uint8_t>(r.bx >> 8) : 6;
}
