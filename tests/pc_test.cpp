// The devices of the PC: DAC, retrace, key buffer, timer channel 0, segments.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/power.h"
#include "pc/segments.h"
#include "pc/testing.h"

namespace {
// Drives the simulated PC through port writes and reads, software interrupts and far addresses,
// then checks the result through the same routes or through the `pc_` calls that look into the
// machine. The devices keep their state outside the fixture, so the reset before each test stops
// keys, colours, timer settings and clock from carrying over. Tests that need time to pass move
// the clock themselves, which makes exact counts and ticks predictable. Stopping the machine ends
// the process, so that test runs it in a child and reads the outcome through a pipe.
class Pc : public ::testing::Test {
protected:
    void SetUp() override { pc_reset(); }
};

// Nine writes make three whole triples, so one index write fills entries 254, 255 and then 0.
TEST_F(Pc, DacTakesAnIndexThenRedGreenBlueAndMovesOn) {
    port_out(0x3C8, 254);
    for (int v : {1, 2, 3, 63, 62, 61, 10, 20, 30}) port_out(0x3C9, static_cast<uint8_t>(v));
    EXPECT_EQ(pc_dac(254).red, 1);
    EXPECT_EQ(pc_dac(254).blue, 3);
    EXPECT_EQ(pc_dac(255).red, 63);
    EXPECT_EQ(pc_dac(255).blue, 61);
    EXPECT_EQ(pc_dac(0).green, 20);  // the index wraps after 255
}

// The top two bits are dropped, so 0xFF is kept as 63. The eight-bit values agree with v << 2 | v
// >> 4: 32 gives 128 + 2 = 0x82.
TEST_F(Pc, DacKeepsSixBitsAndShowsThemAsEightBitColours) {
    port_out(0x3C8, 7);
    port_out(0x3C9, 0xFF);
    port_out(0x3C9, 32);
    port_out(0x3C9, 1);
    EXPECT_EQ(pc_dac(7).red, 63);
    EXPECT_EQ(pc_dac_rgb(7), 0xFF8204u);  // 63 -> FF, 32 -> 82, 1 -> 04
}

// The first triple is left after its red. The new index drops that position, so 5 becomes entry
// 4's red and not entry 3's green.
TEST_F(Pc, DacIndexWriteRestartsAtRed) {
    port_out(0x3C8, 3);
    port_out(0x3C9, 9);
    port_out(0x3C8, 4);
    port_out(0x3C9, 5);
    EXPECT_EQ(pc_dac(3).red, 9);
    EXPECT_EQ(pc_dac(3).green, 0);
    EXPECT_EQ(pc_dac(4).red, 5);
}

// Each read of the port uses up one step of the script, so the number and order of the reads
// matter here.
TEST_F(Pc, RetraceBitFollowsTheScript) {
    EXPECT_EQ(port_in(0x3DA) & 0x08, 0x08);
    pc_retrace_after(2);
    EXPECT_EQ(port_in(0x3DA) & 0x08, 0);
    EXPECT_EQ(port_in(0x3DA) & 0x08, 0);
    EXPECT_EQ(port_in(0x3DA) & 0x08, 0x08);
}

// The codes differ in their low byte, so reading them back shows that order is kept and that the
// refused sixteenth key displaced none.
TEST_F(Pc, KeyBufferHoldsFifteenKeysAndDropsTheRest) {
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(pc_press_key(static_cast<uint16_t>(0x1E61 + i)));
    EXPECT_FALSE(pc_press_key(0x011B));
    EXPECT_EQ(pc_keys_waiting(), 15);
    RegisterBlock r{};
    for (int i = 0; i < 15; ++i) {
        r.ax = 0x0000;
        system_call(0x16, &r, &r);
        EXPECT_EQ(r.ax, 0x1E61 + i);
    }
    // Function 01h only looks at the next key, where 00h takes it; the zero flag says that none is
    // waiting.
    r.ax = 0x0100;
    EXPECT_TRUE(system_call(0x16, &r, &r) & FLAG_ZERO);
}

// A code has the scan code in its high byte and the character in its low one: q is 10h and 71h,
// and shift changes only the low byte, to 51h.
TEST_F(Pc, WindowKeysGetTheirBiosCodes) {
    struct Case {
        WindowKey key;
        uint16_t code;  // 0: no key
    };
    const Case cases[] = {
        {{WindowKey::CHARACTER, 'q', false, false}, 0x1071},
        {{WindowKey::CHARACTER, 'q', true, false}, 0x1051},
        {{WindowKey::CHARACTER, 'a', false, true}, 0x1E01},
        {{WindowKey::CHARACTER, '1', true, false}, 0x0221},  // !
        {{WindowKey::CHARACTER, '/', true, false}, 0x352F},  // other keys are not shifted
        {{WindowKey::CHARACTER, '\r', false, false}, 0x1C0D},
        {{WindowKey::CHARACTER, 0x1B, true, false}, 0x011B},
        {{WindowKey::CHARACTER, ' ', false, false}, 0x3920},
        {{WindowKey::FUNCTION, 1, false, false}, 0x3B00},
        {{WindowKey::FUNCTION, 10, false, false}, 0x4400},
        {{WindowKey::LEFT, 0, false, false}, 0x4B00},
        {{WindowKey::DOWN, 0, true, false}, 0x5000},
        {{WindowKey::CHARACTER, 0x01, false, false}, 0},  // no key bears it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << int(c.key.kind) << " " << int(c.key.character));
        // The look below leaves its key in the buffer, so without a reset the next case would see
        // this one's.
        pc_reset();
        keyboard_press(c.key);
        RegisterBlock r{};
        r.ax = 0x0100;
        bool none = system_call(0x16, &r, &r) & FLAG_ZERO;
        EXPECT_EQ(none ? 0 : r.ax, c.code);
    }
}

TEST_F(Pc, CtrlCInTheWindowStops) {
    EXPECT_FALSE(keyboard_press(WindowKey{WindowKey::CHARACTER, 'c', false, true}));
    EXPECT_EQ(pc_keys_waiting(), 0);
    EXPECT_TRUE(keyboard_press(WindowKey{WindowKey::CHARACTER, 'c', false, false}));
    EXPECT_EQ(pc_keys_waiting(), 1);
}

// Latches channel 0 and reads it low byte first. The channel must already be set to low-then-high
// access, and both reads are needed to release the latch.
uint16_t read_count_latched() {
    port_out(0x43, 0x00);
    uint8_t low = port_in(0x40);
    uint8_t high = port_in(0x40);
    return static_cast<uint16_t>(high << 8 | low);
}

TEST_F(Pc, TimerMode2CountsDownOncePerPeriod) {
    // 34h selects channel 0, low byte then high byte, mode 2; 36h in the next test differs only in
    // choosing mode 3.
    port_out(0x43, 0x34);
    port_out(0x40, 0x00);
    port_out(0x40, 0x10);  // reload 1000h
    EXPECT_EQ(read_count_latched(), 0x1000);
    pc_advance_clock(0x0123);
    EXPECT_EQ(read_count_latched(), 0x1000 - 0x0123);
    pc_advance_clock(0x1000);  // a whole period later, the same count
    EXPECT_EQ(read_count_latched(), 0x1000 - 0x0123);
}

TEST_F(Pc, TimerMode3CountsDownByTwoTwicePerPeriod) {
    port_out(0x43, 0x36);
    port_out(0x40, 0x00);
    port_out(0x40, 0x10);
    pc_advance_clock(0x100);
    EXPECT_EQ(read_count_latched(), 0x1000 - 0x200);
    // 900h periods have passed in all. The first 800h use up the whole 1000h by twos, and the
    // remaining 100h take 200h off the reloaded count.
    pc_advance_clock(0x800);  // half a period on: the second half counts down again
    EXPECT_EQ(read_count_latched(), 0x1000 - 0x200);
}

// A reload of 0 counts as 10000h. The latched value is EDCCh; a live read after the further 4000h
// periods would give ADCCh.
TEST_F(Pc, LatchHoldsTheCountUntilBothBytesAreRead) {
    port_out(0x43, 0x34);
    port_out(0x40, 0x00);
    port_out(0x40, 0x00);
    pc_advance_clock(0x1234);
    port_out(0x43, 0x00);
    pc_advance_clock(0x4000);
    uint8_t low = port_in(0x40);
    uint8_t high = port_in(0x40);
    EXPECT_EQ(high << 8 | low, 0x10000 - 0x1234);
}

TEST_F(Pc, TickCountAgreesWithTheTimerWrap) {
    RegisterBlock r{};
    // Left alone, tick 6 would come 65,436 periods from here. The restart puts it 65,536 away, so
    // after 65,535 the count must still be 5.
    pc_set_clock(5 * 65536 + 100);
    port_out(0x43, 0x34);  // restarting the count moves the next tick to a whole period later
    port_out(0x40, 0x00);
    port_out(0x40, 0x00);
    pc_advance_clock(65535);
    r.ax = 0;
    system_call(0x1A, &r, &r);
    EXPECT_EQ(r.dx, 5);
    pc_advance_clock(1);
    r.ax = 0;
    system_call(0x1A, &r, &r);
    EXPECT_EQ(r.dx, 6);
}

TEST_F(Pc, TickCountStartsAgainAtMidnightAndSaysSo) {
    const uint64_t day = uint64_t{TICKS_PER_DAY} * 65536;
    pc_set_clock(day - 65536);
    RegisterBlock r{};
    system_call(0x1A, &r, &r);
    EXPECT_EQ(uint32_t{r.cx} << 16 | r.dx, 0x1800AFu);
    EXPECT_EQ(r.ax & 0xFF, 0);
    pc_advance_clock(65536);
    // The block carries both the request and the answer, so it is cleared to ask for function 0
    // again.
    r = RegisterBlock{};
    system_call(0x1A, &r, &r);
    EXPECT_EQ(uint32_t{r.cx} << 16 | r.dx, 0u);
    EXPECT_NE(r.ax & 0xFF, 0);
    r = RegisterBlock{};
    system_call(0x1A, &r, &r);
    EXPECT_EQ(r.ax & 0xFF, 0);  // said once
}

TEST_F(Pc, FarAddressesComeBackToTheirPointers) {
    int a = 0, b = 0;
    // Both addresses are made before either is turned back, so the second must not displace the
    // first.
    FarAddress fa = far_address(&a);
    FarAddress fb = far_address(&b);
    EXPECT_EQ(far_pointer(fa.segment, fa.offset), &a);
    EXPECT_EQ(far_pointer(fb.segment, fb.offset), &b);
    uint8_t* video = static_cast<uint8_t*>(far_pointer(VIDEO_SEGMENT, 0));
    EXPECT_EQ(video, pc_video_memory());
    // 64000 is just past the 320 by 200 picture and still fits a 16-bit offset in the same
    // segment.
    FarAddress v = far_address(video + 64000);
    EXPECT_EQ(v.segment, VIDEO_SEGMENT);
    EXPECT_EQ(v.offset, 64000);
}

TEST_F(Pc, ModeSetClearsVideoMemoryUnlessBit7AsksToKeepIt) {
    RegisterBlock r{};
    r.ax = 0x0013;
    system_call(0x10, &r, &r);
    uint8_t* video = static_cast<uint8_t*>(far_pointer(VIDEO_SEGMENT, 0));
    video[100] = 9;
    r.ax = 0x0093;
    system_call(0x10, &r, &r);
    EXPECT_EQ(pc_video_memory()[100], 9);
    r.ax = 0x0013;
    system_call(0x10, &r, &r);
    EXPECT_EQ(pc_video_memory()[100], 0);
    r.ax = 0x0F00;
    system_call(0x10, &r, &r);
    EXPECT_EQ(r.ax, 0x2813);  // 40 columns, mode 13h
}
}  // namespace

namespace {
// An action receives only its own pointer, so the pipe's end reaches it through this variable, set
// in the child before any action is armed.
int stop_report_fd = -1;

// Each action tells its number down a pipe, so the order the stop ran them in is seen.
void tell_number(void* number) {
    // The pointer is a number in disguise and is never followed; one digit holds only 0 to 9.
    char digit = static_cast<char>('0' + reinterpret_cast<intptr_t>(number));
    ssize_t written = write(stop_report_fd, &digit, 1);
    static_cast<void>(written);
}
}  // namespace

// Actions 1 to 9 are armed and 4 is taken out, so the last-first order reads 98765321. The exit
// status must be the 7 given to `power_off`.
TEST_F(Pc, AStopRunsEveryArmedActionLastArmedFirstAndNoDisarmedOne) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        stop_report_fd = ends[1];
        for (intptr_t n = 1; n <= 9; ++n) arm_stop_action(tell_number, reinterpret_cast<void*>(n));
        disarm_stop_action(tell_number, reinterpret_cast<void*>(4));
        power_off(7);
    }
    // The parent's copy of the writing end has to go first: while it is open, the read loop would
    // never see the end of the pipe.
    close(ends[1]);
    std::string told;
    char c;
    while (read(ends[0], &c, 1) == 1) told += c;
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(told, "98765321");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
}
