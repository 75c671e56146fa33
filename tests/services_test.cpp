// The video mode, keyboard and clock services, driven through the PC's test hooks.
#include <gtest/gtest.h>

#include "pc/testing.h"
#include "services/bios.h"

namespace {
class Services : public ::testing::Test {
protected:
    void SetUp() override { pc_reset(); }
};

std::vector<PcEvent> port_traffic() {
    std::vector<PcEvent> ports;
    for (const PcEvent& e : pc_events())
        if (e.kind != PcEvent::INTERRUPT) ports.push_back(e);
    return ports;
}

TEST_F(Services, VideoModeStartsAtTextModeAndFollowsTheSetting) {
    EXPECT_EQ(get_video_mode(), 0x03);
    EXPECT_EQ(screen_columns(), 80);
    set_video_mode(VIDEO_MODE_320X200X256);
    EXPECT_EQ(get_video_mode(), 0x13);
    EXPECT_EQ(screen_columns(), 40);
    set_video_mode(0x03);
    EXPECT_EQ(get_video_mode(), 0x03);
}

TEST_F(Services, PeekLeavesTheKeyForReadKey) {
    EXPECT_EQ(peek_key(), 0);
    EXPECT_EQ(pc_keys_waiting(), 0);
    pc_press_key(0x1071);  // q
    pc_press_key(0x011B);  // Esc
    EXPECT_EQ(peek_key(), 0x1071);
    EXPECT_EQ(peek_key(), 0x1071);
    EXPECT_EQ(pc_keys_waiting(), 2);
    EXPECT_EQ(read_key(), 0x1071);
    EXPECT_EQ(peek_key(), 0x011B);
    EXPECT_EQ(read_key(), 0x011B);
    EXPECT_EQ(peek_key(), 0);
}

TEST_F(Services, AKeyCodedZeroPeeksAsNoKey) {
    pc_press_key(0x0000);  // what the BIOS stores for Ctrl+Break
    EXPECT_EQ(peek_key(), 0);
    EXPECT_EQ(pc_keys_waiting(), 1);
    EXPECT_EQ(read_key(), 0);
    EXPECT_EQ(pc_keys_waiting(), 0);
}

TEST_F(Services, ResetTimerProgramsChannelZeroForMode2WithReloadZero) {
    pc_record(true);
    reset_timer();
    std::vector<PcEvent> ports = port_traffic();
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].kind, PcEvent::PORT_OUT);
    EXPECT_EQ(ports[0].number, 0x43);
    EXPECT_EQ(ports[0].value, 0x34);
    EXPECT_EQ(ports[1].number, 0x40);
    EXPECT_EQ(ports[1].value, 0x00);
    EXPECT_EQ(ports[2].number, 0x40);
    EXPECT_EQ(ports[2].value, 0x00);
}

TEST_F(Services, ReadClockLatchesThenReadsLowAndHighByte) {
    reset_timer();
    pc_record(true);
    read_clock();
    ASSERT_EQ(pc_events().size(), 4u);
    EXPECT_EQ(pc_events()[0].kind, PcEvent::INTERRUPT);
    EXPECT_EQ(pc_events()[0].number, 0x1A);
    EXPECT_EQ(pc_events()[0].value, 0x0000);
    std::vector<PcEvent> ports = port_traffic();
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].kind, PcEvent::PORT_OUT);
    EXPECT_EQ(ports[0].number, 0x43);
    EXPECT_EQ(ports[0].value, 0x00);
    EXPECT_EQ(ports[1].kind, PcEvent::PORT_IN);
    EXPECT_EQ(ports[1].number, 0x40);
    EXPECT_EQ(ports[2].kind, PcEvent::PORT_IN);
    EXPECT_EQ(ports[2].number, 0x40);
}

// The timer restarts its count when reset, so a tick starts there.
struct ClockCase {
    uint32_t ticks;
    uint32_t periods_into_tick;  // the count is 65,536 minus this
    uint32_t expected;
};

class ClockReading : public Services, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockReading, TicksAndTheNegatedHighByte) {
    const ClockCase& c = GetParam();
    pc_set_clock(uint64_t{c.ticks} * 65536);
    reset_timer();
    pc_advance_clock(c.periods_into_tick);
    EXPECT_EQ(read_clock(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockReading,
    ::testing::Values(ClockCase{1000, 0x4000, 256064},            // count C000h: high byte C0h gives 40h
                      ClockCase{1000, 0, 256000},                 // count 65,536 reads as 0: high byte 00h
                      ClockCase{1000, 0xFF01, 256000},            // count 00FFh: the last 256th falls back
                      ClockCase{1000, 0x0001, 256001},            // count FFFFh: high byte FFh gives 1
                      ClockCase{1000, 0xFEFF, 256255},            // count 0101h: high byte 01h gives FFh
                      ClockCase{0x1800AF, 0x8000, 0x1800AFu << 8 | 0x80}));  // the last tick of the day

TEST_F(Services, ClockRisesByOneUnitEvery256TimerPeriods) {
    reset_timer();
    uint32_t start = read_clock();
    for (int unit = 1; unit <= 600; ++unit) {
        pc_advance_clock(256);
        EXPECT_EQ(read_clock(), start + static_cast<uint32_t>(unit));
    }
}
}  // namespace
