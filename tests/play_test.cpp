#include "fli/play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fli/display.h"
#include "fli/format.h"
#include "fli/screen.h"
#include "pc/testing.h"
#include "files.h"
#include "fli_build.h"
#include "services/bios.h"

namespace {

constexpr uint64_t UNIT = 256;               // timer periods per clock unit
constexpr uint64_t TICK = 65536;             // timer periods per BIOS tick
constexpr uint8_t RING = 100;                // the mark of the ring frame

// A frame that puts its mark into pixel 0, so that the display tells which frame it shows.
Bytes frame(uint8_t mark, uint16_t magic = FLI_FRAME_MAGIC) { return fli_frame({dot_chunk(0, mark)}, magic); }

// Frames marked 1 to `frame_count`, then the ring frame.
Bytes animation(int16_t frame_count, uint16_t speed) {
    std::vector<Bytes> frames;
    for (int i = 1; i <= frame_count; ++i) frames.push_back(frame(static_cast<uint8_t>(i)));
    frames.push_back(frame(RING));
    return fli_file(frame_count, frames, speed);
}

// What the callback saw, and how it answers. Each call first moves the virtual clock on, as
// time passing while the loop waits.
struct Call {
    int16_t frames_shown, frame_count, loops_done;
    uint8_t shown;  // the mark on the display at the call, in the picture's first pixel
    bool operator==(const Call&) const = default;
};
struct Callback {
    std::vector<Call> calls;
    size_t stop_after_calls;
    bool stop_after_counted_frames;
    uint64_t periods_per_call;
    size_t jump_at_call;  // one call that moves the clock on by `jump` periods more
    uint64_t jump;
};
Callback callback;

int16_t record_call(int16_t frames_shown, int16_t frame_count, int16_t loops_done) {
    callback.calls.push_back(Call{frames_shown, frame_count, loops_done, display_screen.pixels[0]});
    pc_advance_clock(callback.periods_per_call);
    if (callback.calls.size() == callback.jump_at_call) pc_advance_clock(callback.jump);
    if (callback.calls.size() >= callback.stop_after_calls) return 0;
    if (callback.stop_after_counted_frames && frames_shown >= frame_count) return 0;
    return 1;
}

size_t calls_with(int16_t frames_shown) {
    return static_cast<size_t>(std::count_if(callback.calls.begin(), callback.calls.end(),
                                             [&](const Call& c) { return c.frames_shown == frames_shown; }));
}

// One entry per wait: consecutive calls with the same arguments and display merged.
std::vector<Call> waits() {
    std::vector<Call> merged;
    for (const Call& c : callback.calls)
        if (merged.empty() || !(merged.back() == c)) merged.push_back(c);
    return merged;
}

size_t events(PcEvent::Kind kind, uint16_t number, int service = -1) {
    return static_cast<size_t>(std::count_if(pc_events().begin(), pc_events().end(), [&](const PcEvent& e) {
        return e.kind == kind && e.number == number && (service < 0 || e.registers.ax >> 8 == service);
    }));
}
size_t dos_calls(uint8_t service) { return events(PcEvent::INTERRUPT, 0x21, service); }
size_t clock_readings() { return events(PcEvent::INTERRUPT, 0x1A); }

class PlayTest : public ::testing::Test {
protected:
    TempFolder folder;

    void SetUp() override {
        pc_reset();
        callback = Callback{{}, 100000, false, 0, 0, 0};
    }

    std::string write_file(const Bytes& contents) const {
        std::string path = folder / "test.fli";
        ::write_file(path, contents);
        return path;
    }

    FliError play(const Bytes& contents, int16_t speed = -1) {
        std::string path = write_file(contents);
        pc_record(true);
        FliError result = fli_play(path.c_str(), speed, record_call);
        pc_record(false);
        return result;
    }
};

TEST_F(PlayTest, PassesRunFromTheSecondFrameThroughTheRingFrame) {
    callback.stop_after_calls = 10;
    EXPECT_EQ(play(animation(3, 0)), FLI_OK);
    const std::vector<Call> expected = {
        {0, 3, 0, 0},    // asked before anything is shown
        {1, 3, 0, 1},    {2, 3, 0, 2}, {3, 3, 0, 3},
        {4, 3, 1, RING}, {5, 3, 1, 2}, {6, 3, 1, 3},
        {7, 3, 2, RING}, {8, 3, 2, 2}, {9, 3, 2, 3},
    };
    EXPECT_EQ(callback.calls, expected);
    // Speed 0: one callback call and one clock reading per frame, and one after the first.
    EXPECT_EQ(clock_readings(), 9u);
    EXPECT_EQ(dos_calls(0x3D), 1u);
    EXPECT_EQ(dos_calls(0x42), 4u);  // the tell after the first frame, a seek per pass
    EXPECT_EQ(dos_calls(0x3E), 1u);
    EXPECT_EQ(pc_video_memory()[0], 3);
}

TEST_F(PlayTest, StoppingAtTheFrameCountShowsEachCountedFrameOnceAndNeverTheRing) {
    callback.stop_after_counted_frames = true;
    callback.periods_per_call = UNIT;
    EXPECT_EQ(play(animation(3, 2)), FLI_OK);
    EXPECT_EQ(waits(), (std::vector<Call>{{0, 3, 0, 0}, {1, 3, 0, 1}, {2, 3, 0, 2}, {3, 3, 0, 3}}));
    EXPECT_EQ(calls_with(1), 130u);
    EXPECT_EQ(calls_with(2), 130u);
    EXPECT_EQ(calls_with(3), 1u);  // no wait after the last counted frame
    EXPECT_EQ(dos_calls(0x3F), 1u + 2 * 3);  // the header, then a frame header and data each
    EXPECT_EQ(dos_calls(0x3E), 1u);
    EXPECT_EQ(pc_video_memory()[0], 3);
}

TEST_F(PlayTest, ACallbackThatStopsAtOnceLeavesTheDisplayAlone) {
    callback.stop_after_calls = 1;
    EXPECT_EQ(play(animation(3, 0)), FLI_OK);
    EXPECT_EQ(callback.calls, (std::vector<Call>{{0, 3, 0, 0}}));
    EXPECT_EQ(dos_calls(0x3F), 1u);
    EXPECT_EQ(dos_calls(0x3E), 1u);
    EXPECT_EQ(events(PcEvent::PORT_IN, 0x3DA), 0u);  // not even a retrace wait
    EXPECT_EQ(pc_video_memory()[0], 0);
}

TEST_F(PlayTest, TheTimerIsResetBeforeTheFileIsOpened) {
    pc_record(true);
    EXPECT_EQ(fli_play((folder / "missing.fli").c_str(), -1, record_call), FLI_ERR_NOT_FOUND);
    EXPECT_TRUE(callback.calls.empty());
    ASSERT_GE(pc_events().size(), 4u);
    const std::vector<std::pair<uint16_t, uint16_t>> reset = {{0x43, 0x34}, {0x40, 0x00}, {0x40, 0x00}};
    for (size_t i = 0; i < reset.size(); ++i) {
        EXPECT_EQ(pc_events()[i].kind, PcEvent::PORT_OUT);
        EXPECT_EQ(pc_events()[i].number, reset[i].first);
        EXPECT_EQ(pc_events()[i].value, reset[i].second);
    }
    EXPECT_EQ(pc_events()[3].kind, PcEvent::INTERRUPT);
    EXPECT_EQ(pc_events()[3].registers.ax >> 8, 0x3D);
}

TEST_F(PlayTest, AFailedReadEndsThePlaybackWithItsCodeAndTheFileClosed) {
    struct Case {
        const char* name;
        Bytes contents;
        FliError result;
        std::vector<uint8_t> shown;  // the marks of the frames shown, in order
    };
    const Case cases[] = {
        {"not an FLI header", fli_file(3, {frame(1)}, 0, 0xAF13), FLI_ERR_BAD_TYPE, {}},
        {"a first frame with a wrong magic", fli_file(2, {frame(1, 0x1234), frame(2)}, 0), FLI_ERR_DAMAGED, {}},
        {"no ring frame", fli_file(3, {frame(1), frame(2), frame(3)}, 0), FLI_ERR_SHORT_FILE, {1, 2, 3}},
        {"a wrong magic in the middle of a pass", fli_file(4, {frame(1), frame(2), frame(3, 0xF1FB), frame(4)}, 0),
         FLI_ERR_DAMAGED, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc_reset();
        callback.calls.clear();
        EXPECT_EQ(play(c.contents), c.result);
        std::vector<uint8_t> shown;
        for (const Call& call : waits())
            if (call.frames_shown > 0) shown.push_back(call.shown);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(pc_video_memory()[0], c.shown.empty() ? 0 : c.shown.back());  // what was shown stays
        EXPECT_EQ(dos_calls(0x3E), 1u);  // by fli_open itself for a header it refuses
    }
}

TEST_F(PlayTest, EachFrameWaitsItsIntervalFromThePreviousFramesReading) {
    struct Case {
        const char* name;
        int16_t speed;
        uint16_t header_speed;
        uint64_t units_per_call;
        uint64_t start;  // the virtual clock at the start
        size_t calls_per_wait;
    };
    const Case cases[] = {
        {"the header's speed", -1, 5, 1, 0, 325},
        {"speed 10 over a header speed of 2", 10, 2, 1, 0, 650},
        {"speed 0 over a header speed of 7", 0, 7, 1, 0, 1},
        {"the first speed past a 16-bit interval", 505, 0, 1, 0, 505 * 65},
        {"speed 1000", 1000, 0, 1000, 0, 65},
        {"the largest header speed", -1, 65535, 4096, 0, 1040},  // 4,259,775 units
        {"across midnight", -1, 5, 1, (TICKS_PER_DAY - 1) * TICK, 325},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc_reset();
        pc_set_clock(c.start);
        callback = Callback{{}, 4 * c.calls_per_wait + 10, true, c.units_per_call * UNIT, 0, 0};
        EXPECT_EQ(play(animation(3, c.header_speed), c.speed), FLI_OK);
        EXPECT_EQ(calls_with(1), c.calls_per_wait);
        EXPECT_EQ(calls_with(2), c.calls_per_wait);
        EXPECT_EQ(pc_video_memory()[0], 3);
    }
}

TEST_F(PlayTest, ALateFrameIsNotMadeUpFor) {
    // During the wait for frame 2 the clock jumps far past its deadline; frame 3 still
    // waits a whole interval after the reading that ended that wait.
    callback.stop_after_counted_frames = true;
    callback.periods_per_call = UNIT;
    callback.jump_at_call = 10;
    callback.jump = 1000 * UNIT;
    EXPECT_EQ(play(animation(3, 2)), FLI_OK);
    EXPECT_EQ(calls_with(1), 9u);
    EXPECT_EQ(calls_with(2), 130u);
}

TEST_F(PlayTest, WithNoCountedFramesTheCallbackIsAskedUntilItSaysStop) {
    for (int16_t frame_count : {int16_t{0}, int16_t{-1}, int16_t{INT16_MIN}}) {
        SCOPED_TRACE(frame_count);
        pc_reset();
        callback = Callback{{}, 50, false, UNIT, 0, 0};
        EXPECT_EQ(play(fli_file(frame_count, {frame(1), frame(RING)})), FLI_OK);
        ASSERT_EQ(callback.calls.size(), 50u);
        EXPECT_EQ(callback.calls.front(), (Call{0, frame_count, 0, 0}));
        EXPECT_EQ(calls_with(1), 49u);
        EXPECT_EQ(waits().back(), (Call{1, frame_count, 0, 1}));
        EXPECT_EQ(dos_calls(0x3F), 3u);  // the header and the first frame only
        EXPECT_EQ(dos_calls(0x3E), 1u);
    }
}

// FLC files: the display set up for the picture, frames timed by milliseconds, and files
// without a ring frame.
constexpr uint16_t FLC_WIDTH = 400, FLC_HEIGHT = 300;  // shown in the 640x400 mode
constexpr uint32_t FLC_LEFT = 120, FLC_TOP = 50;

// A frame that puts its mark into the picture's first two pixels.
Bytes flc_frame(uint8_t mark) {
    return fli_frame({fli_chunk(FLC_CHUNK_WORD_DELTA, word_delta(1, packet_count(1) + literal_pairs(0, {mark, mark})))});
}

Bytes flc_animation(int16_t frame_count, bool ring, FlcLayout layout = {.width = FLC_WIDTH, .height = FLC_HEIGHT}) {
    std::vector<Bytes> frames;
    for (int i = 1; i <= frame_count; ++i) frames.push_back(flc_frame(static_cast<uint8_t>(i)));
    if (ring) frames.push_back(flc_frame(RING));
    return flc_file(frame_count, frames, layout);
}

std::vector<uint8_t> marks_shown() {
    std::vector<uint8_t> shown;
    for (const Call& call : waits())
        if (call.frames_shown > 0) shown.push_back(call.shown);
    return shown;
}

TEST_F(PlayTest, AnFlcPlaysInTheModeThatHoldsItFromTheSecondFrameThroughTheRingFrame) {
    callback = Callback{{}, 9, false, 2 * TICK, 0, 0};  // more than a frame's time a call: every wait ends at once
    EXPECT_EQ(play(flc_animation(3, true)), FLI_OK);
    EXPECT_EQ(marks_shown(), (std::vector<uint8_t>{1, 2, 3, RING, 2, 3, RING, 2}));
    EXPECT_EQ(waits().back(), (Call{8, 3, 2, 2}));
    EXPECT_EQ(current_display_mode(), 0x100);
    EXPECT_EQ(pc_frame_buffer()[FLC_TOP * 640 + FLC_LEFT], 2);
    EXPECT_EQ(pc_frame_buffer()[FLC_TOP * 640 + FLC_LEFT - 1], 0);
    EXPECT_EQ(dos_calls(0x3E), 1u);
}

TEST_F(PlayTest, AnFlcWithoutARingFrameShowsFrameOneAgainAtTheEndOfEachPass) {
    struct Case {
        const char* name;
        Bytes file;
        std::vector<uint8_t> shown;
    };
    const Case cases[] = {
        {"three frames", flc_animation(3, false), {1, 2, 3, 1, 2, 3, 1, 2, 3, 1}},
        {"frame 1 after a prefix the header does not point past",
         flc_animation(3, false, {.width = FLC_WIDTH, .height = FLC_HEIGHT, .prefix = true, .frame_offsets = false}),
         {1, 2, 3, 1, 2, 3, 1, 2, 3, 1}},
        {"one frame", flc_animation(1, false), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc_reset();
        callback = Callback{{}, 11, false, 2 * TICK, 0, 0};
        EXPECT_EQ(play(c.file), FLI_OK);
        EXPECT_EQ(marks_shown(), c.shown);
        EXPECT_EQ(display_screen.pixels[0], c.shown.back());
    }
}

TEST_F(PlayTest, AnFlcCutShortInItsLastFrameEndsWithItsCode) {
    Bytes file = flc_animation(3, true);
    file.resize(file.size() - 5);  // the ring frame
    callback = Callback{{}, 100, false, 2 * TICK, 0, 0};
    EXPECT_EQ(play(file), FLI_ERR_SHORT_FILE);
    EXPECT_EQ(marks_shown(), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(PlayTest, AnFlcsFramesWaitItsMillisecondsOrTheSpeedGiven) {
    struct Case {
        const char* name;
        int16_t speed;
        uint32_t milliseconds;
        uint64_t units_per_call;
        size_t calls_per_wait;
    };
    const Case cases[] = {
        {"70 ms", -1, 70, 1, 326},  // 70 ms is 326.3 clock units
        {"0 ms stands for 70", -1, 0, 1, 326},
        {"1 ms", -1, 1, 1, 5},
        {"a second", -1, 1000, 1, 4661},
        {"speed 10 over 70 ms, in the speed units of an FLI", 10, 70, 1, 650},
        {"an hour", -1, 3600000, 4096, 4097},
        {"longer than an hour times as an hour", -1, UINT32_MAX, 4096, 4097},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc_reset();
        callback = Callback{{}, 4 * c.calls_per_wait + 10, true, c.units_per_call * UNIT, 0, 0};
        EXPECT_EQ(play(flc_animation(3, true, {.width = 7, .height = 5, .milliseconds = c.milliseconds}), c.speed), FLI_OK);
        EXPECT_EQ(calls_with(1), c.calls_per_wait);
        EXPECT_EQ(calls_with(2), c.calls_per_wait);
        EXPECT_EQ(display_screen.pixels[0], 3);
    }
}

TEST_F(PlayTest, AnFliAfterAnFlcPlaysInMode13h) {
    callback = Callback{{}, 100, true, 2 * TICK, 0, 0};
    EXPECT_EQ(play(flc_animation(2, true)), FLI_OK);
    callback = Callback{{}, 100, true, 2 * TICK, 0, 0};
    EXPECT_EQ(play(animation(2, 0)), FLI_OK);
    EXPECT_EQ(marks_shown(), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(current_display_mode(), VIDEO_MODE_320X200X256);
    EXPECT_EQ(pc_video_memory()[0], 2);
}

TEST_F(PlayTest, AnFlcNoModeHoldsEndsBeforeItsFirstFrame) {
    EXPECT_EQ(play(flc_animation(2, true, {.width = 2000, .height = 100})), FLI_ERR_TOO_LARGE);
    EXPECT_EQ(callback.calls, (std::vector<Call>{{0, 2, 0, 0}}));
    EXPECT_EQ(dos_calls(0x3F), 2u);  // the header, and a look where frame 1 is
    EXPECT_EQ(dos_calls(0x3E), 1u);
}

}  // namespace
