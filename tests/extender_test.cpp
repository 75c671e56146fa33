// The PC beyond the VGA: the VESA BIOS extension's 256-colour modes with their linear frame
// buffer and 8-bit DAC, and the DOS extender's memory blocks and mappings.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/interrupts.h"
#include "pc/ports.h"
#include "pc/segments.h"
#include "pc/testing.h"

namespace {
// Both helpers pass one register block as input and output, so an answer overwrites its request;
// that is why most follow-up calls here start from a cleared block.
class Extender : public ::testing::Test {
protected:
    void SetUp() override { pc_reset(); }

    // A block's far address goes in ES:DI, where the VESA information calls take their buffer;
    // without one, ES and DI stay as the caller set them. The outcome is read from AX in the
    // register block, not from the returned flags.
    static uint16_t video(RegisterBlock& r, void* block = nullptr) {
        if (block) {
            FarAddress at = far_address(block);
            r.es = at.segment;
            r.di = at.offset;
        }
        return system_call(INT_VIDEO, &r, &r);
    }
    // DPMI services report failure in the carry flag, so callers test the returned flags with
    // FLAG_CARRY.
    static uint16_t dpmi(RegisterBlock& r) { return system_call(INT_DPMI, &r, &r); }
    static uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
    static uint32_t le32(const uint8_t* p) { return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16; }
};

struct ModeSize {
    uint16_t width, height;
    bool operator==(const ModeSize&) const = default;
};

TEST_F(Extender, TheBiosListsItsModesAndTellsEachOnesSizeAndFrameBuffer) {
    uint8_t information[VBE_INFORMATION_BYTES] = {};
    RegisterBlock r{};
    r.ax = VBE_CONTROLLER_INFORMATION;
    video(r, information);
    ASSERT_EQ(r.ax, VBE_DONE);
    EXPECT_EQ(std::memcmp(information, "VESA", 4), 0);
    EXPECT_EQ(le16(information + VBE_INFORMATION_VERSION), 0x0200);
    EXPECT_EQ(information[VBE_INFORMATION_CAPABILITIES] & 1, 1);
    // The list pointer is stored offset first, segment two bytes later, while far_pointer takes
    // the segment first.
    const uint8_t* list = static_cast<const uint8_t*>(
        far_pointer(le16(information + VBE_INFORMATION_MODES + 2), le16(information + VBE_INFORMATION_MODES)));
    ASSERT_NE(list, nullptr);
    std::vector<ModeSize> sizes;
    for (; le16(list) != VBE_MODE_LIST_END; list += 2) {
        uint8_t mode[VBE_MODE_INFORMATION_BYTES] = {};
        RegisterBlock m{};
        m.ax = VBE_MODE_INFORMATION;
        m.cx = le16(list);
        video(m, mode);
        ASSERT_EQ(m.ax, VBE_DONE);
        EXPECT_EQ(le16(mode + VBE_MODE_ATTRIBUTES) & VBE_MODE_USABLE, VBE_MODE_USABLE);
        EXPECT_EQ(mode[VBE_MODE_BITS_PER_PIXEL], 8);
        EXPECT_EQ(le16(mode + VBE_MODE_BYTES_PER_LINE), le16(mode + VBE_MODE_WIDTH));
        // The physical address whose high word, 0xE000, the last test hands to DPMI_MAP_PHYSICAL.
        EXPECT_EQ(le32(mode + VBE_MODE_FRAME_BUFFER), 0xE0000000u);
        sizes.push_back({le16(mode + VBE_MODE_WIDTH), le16(mode + VBE_MODE_HEIGHT)});
    }
    // The order counts as well as the sizes, because whole vectors are compared.
    const std::vector<ModeSize> expected = {{640, 400}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {320, 240}};
    EXPECT_EQ(sizes, expected);

    RegisterBlock unknown{};
    unknown.ax = VBE_MODE_INFORMATION;
    unknown.cx = 0x1FF;
    uint8_t mode[VBE_MODE_INFORMATION_BYTES] = {};
    video(unknown, mode);
    EXPECT_NE(unknown.ax, VBE_DONE);
}

// A VESA mode clears the card's memory as a BIOS mode clears the VGA's, and both put the DAC
// back to 6 bits a level; switched to 8, the DAC keeps all of each level.
TEST_F(Extender, AVesaModeSetsItsFrameBufferAndTheDacWidthFollowsTheModes) {
    RegisterBlock r{};
    r.ax = VBE_SET_MODE;
    r.bx = 0x101;  // without its linear frame buffer: not here
    video(r);
    EXPECT_NE(r.ax, VBE_DONE);

    // Marks the last pixel of 640x480, byte 307199, so that a clear that stops short would be
    // seen. The cast is needed because pc_frame_buffer gives a read-only view.
    const_cast<uint8_t*>(pc_frame_buffer())[640 * 480 - 1] = 7;
    r = RegisterBlock{};
    r.ax = VBE_SET_MODE;
    r.bx = 0x101 | VBE_LINEAR_FRAME_BUFFER;
    video(r);
    EXPECT_EQ(r.ax, VBE_DONE);
    EXPECT_EQ(pc_frame_buffer()[640 * 480 - 1], 0);
    r = RegisterBlock{};
    r.ax = VBE_GET_MODE;
    video(r);
    EXPECT_EQ(r.bx, 0x101 | VBE_LINEAR_FRAME_BUFFER);

    r = RegisterBlock{};
    r.ax = VBE_DAC_WIDTH;
    // BL 0 sets the width given in BH and BL 1 asks for it; the answer comes back in BH either
    // way.
    r.bx = 8 << 8;
    video(r);
    EXPECT_EQ(r.ax, VBE_DONE);
    EXPECT_EQ(r.bx >> 8, 8);
    // One index, then red, green and blue in turn. 0xFF and 0x81 need all 8 bits, so 0xFF8102
    // shows that no level was cut to 6.
    port_out(PORT_DAC_WRITE_INDEX, 9);
    for (int level : {0xFF, 0x81, 0x02}) port_out(PORT_DAC_DATA, static_cast<uint8_t>(level));
    EXPECT_EQ(pc_dac_rgb(9), 0xFF8102u);

    r = RegisterBlock{};
    r.ax = VIDEO_SET_MODE << 8 | VIDEO_MODE_320X200X256;
    video(r);
    r = RegisterBlock{};
    r.ax = VBE_DAC_WIDTH;
    r.bx = 1;  // ask
    video(r);
    EXPECT_EQ(r.bx >> 8, 6);
    r = RegisterBlock{};
    r.ax = VBE_GET_MODE;
    video(r);
    // A BIOS mode is reported by its own number, without the linear frame buffer flag.
    EXPECT_EQ(r.bx, VIDEO_MODE_320X200X256);
}

TEST_F(Extender, MemoryBlocksOfAnySizeComeAndGoAndTheFrameBufferMapsIn) {
    RegisterBlock r{};
    r.ax = DPMI_ALLOCATE_MEMORY;
    r.bx = 0x0004;  // 4 x 64 KB and a bit
    r.cx = 0x0010;
    ASSERT_EQ(dpmi(r) & FLAG_CARRY, 0);
    // The address comes back in BX:CX, over the size that was asked for (0x00040010, or 262160
    // bytes), and the handle in SI:DI.
    uint32_t linear = static_cast<uint32_t>(r.bx) << 16 | r.cx;
    uint32_t handle = static_cast<uint32_t>(r.si) << 16 | r.di;
    uint8_t* block = static_cast<uint8_t*>(flat_pointer(linear));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, 0x40010);
    EXPECT_EQ(flat_pointer(linear + 0x40010), nullptr);

    RegisterBlock second{};
    second.ax = DPMI_ALLOCATE_MEMORY;
    second.cx = 100;
    ASSERT_EQ(dpmi(second) & FLAG_CARRY, 0);
    EXPECT_NE(static_cast<uint32_t>(second.bx) << 16 | second.cx, linear);

    // BX:CX is 0xFFFF0000, only 64 KB short of 4 GB.
    RegisterBlock too_much{};
    too_much.ax = DPMI_ALLOCATE_MEMORY;
    too_much.bx = 0xFFFF;
    EXPECT_EQ(dpmi(too_much) & FLAG_CARRY, FLAG_CARRY);

    // Memory is freed by its handle, not by its address, and the address must stop resolving at
    // once.
    RegisterBlock free{};
    free.ax = DPMI_FREE_MEMORY;
    free.si = static_cast<uint16_t>(handle >> 16);
    free.di = static_cast<uint16_t>(handle);
    EXPECT_EQ(dpmi(free) & FLAG_CARRY, 0);
    EXPECT_EQ(flat_pointer(linear), nullptr);
    EXPECT_EQ(dpmi(free) & FLAG_CARRY, FLAG_CARRY);  // not twice
    RegisterBlock free_second{};
    free_second.ax = DPMI_FREE_MEMORY;
    free_second.si = second.si;
    free_second.di = second.di;
    EXPECT_EQ(dpmi(free_second) & FLAG_CARRY, 0);

    RegisterBlock map{};
    // BX:CX is the physical address 0xE0000000 and SI:DI the length. The linear address replaces
    // BX:CX and must lead to the same bytes as pc_frame_buffer.
    map.ax = DPMI_MAP_PHYSICAL;
    map.bx = 0xE000;
    map.si = 0x0010;  // 1 MB
    ASSERT_EQ(dpmi(map) & FLAG_CARRY, 0);
    uint8_t* buffer = static_cast<uint8_t*>(flat_pointer(static_cast<uint32_t>(map.bx) << 16 | map.cx));
    EXPECT_EQ(buffer, pc_frame_buffer());
    RegisterBlock elsewhere{};
    elsewhere.ax = DPMI_MAP_PHYSICAL;
    elsewhere.bx = 0x000A;  // no video card's memory there
    elsewhere.si = 1;
    EXPECT_EQ(dpmi(elsewhere) & FLAG_CARRY, FLAG_CARRY);
}
}  // namespace
