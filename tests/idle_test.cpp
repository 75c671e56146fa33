// How the PC idles while the playback loop polls the clock, on the virtual clock: time passes
// only while the machine sleeps, so every callback call is one wake.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "files.h"
#include "fli/play.h"
#include "fli_build.h"
#include "pc/testing.h"
#include "services/bios.h"

namespace {
constexpr uint64_t UNIT = 256;                      // timer periods per clock unit
constexpr uint64_t TICK = 65536;                    // per BIOS tick
constexpr uint64_t DAY = uint64_t{TICKS_PER_DAY} * TICK;
constexpr uint64_t LONGEST_SLEEP = 1193182 / 20;    // 50 ms
constexpr uint64_t MARGIN = 1193182 * 3 / 1000;     // the last 3 ms of a wait are polled unit by unit

uint64_t interval(uint16_t speed) { return uint64_t{speed} * 65 * UNIT; }

// Frames with nothing to change, and the ring frame: decoding takes no time at all.
Bytes animation(int16_t frame_count, uint16_t speed) {
    return fli_file(frame_count, std::vector<Bytes>(static_cast<size_t>(frame_count) + 1, fli_frame({})), speed);
}

// One wait of the playback loop: from the first callback call after a frame was shown to the
// first after the next.
struct Wait {
    uint64_t length;        // clock periods
    size_t calls;           // wakes
    uint64_t longest_step;  // between two calls
    uint64_t last_step;     // between the last call and the end
};

struct Player {
    TempFolder folder;
    std::vector<std::pair<int16_t, uint64_t>> calls;  // frames shown, clock
    std::function<void(int16_t frames_shown, size_t call)> during_call = [](int16_t, size_t) {};

    // Plays the counted frames once, testing for a key on every turn as a program that stops
    // on a key does, and gives the waits between the frames.
    std::vector<Wait> play(int16_t frame_count, uint16_t speed) {
        static Player* playing;
        playing = this;
        calls.clear();
        std::string path = folder / "animation.fli";
        write_file(path, animation(frame_count, speed));
        auto callback = [](int16_t frames_shown, int16_t count, int16_t) -> int16_t {
            playing->calls.emplace_back(frames_shown, pc_clock());
            playing->during_call(frames_shown, playing->calls.size());
            peek_key();
            return frames_shown < count;
        };
        EXPECT_EQ(fli_play(path.c_str(), -1, callback), FLI_OK);
        std::vector<Wait> waits;
        for (size_t i = 0; i < calls.size(); ++i) {
            int16_t shown = calls[i].first;
            if (shown < 1 || (i > 0 && calls[i - 1].first == shown)) continue;
            size_t end = i;
            while (end < calls.size() && calls[end].first == shown) ++end;
            if (end == calls.size()) break;
            Wait w{calls[end].second - calls[i].second, end - i, 0, calls[end].second - calls[end - 1].second};
            for (size_t j = i + 1; j <= end; ++j) w.longest_step = std::max(w.longest_step, calls[j].second - calls[j - 1].second);
            waits.push_back(w);
        }
        EXPECT_EQ(waits.size(), static_cast<size_t>(frame_count - 1));
        return waits;
    }
};

// A wait that sleeps most of its length away: a few long sleeps, then the margin unit by unit.
bool slept(const Wait& w) { return w.calls < 25; }

void expect_on_time(const std::vector<Wait>& waits, uint16_t speed, size_t from = 0) {
    for (size_t k = from; k < waits.size(); ++k) {
        SCOPED_TRACE("wait " + std::to_string(k + 1));
        EXPECT_EQ(waits[k].length, interval(speed));  // never later than the deadline
        EXPECT_LE(waits[k].last_step, UNIT);          // close to it, a reading every unit
        EXPECT_LE(waits[k].longest_step, LONGEST_SLEEP);  // keys are looked at every 50 ms
    }
}

class Idle : public ::testing::Test {
protected:
    Player player;
    void SetUp() override {
        pc_reset();
        pc_set_clock(1000 * TICK);
    }
};

TEST_F(Idle, ASteadyPatternSleepsUntilShortlyBeforeEachDeadline) {
    std::vector<Wait> waits = player.play(12, 5);
    expect_on_time(waits, 5);
    // The first two waits teach the pattern, unit by unit.
    EXPECT_GT(waits[0].calls, 300u);
    EXPECT_GT(waits[1].calls, 300u);
    for (size_t k = 2; k < waits.size(); ++k) {
        SCOPED_TRACE("wait " + std::to_string(k + 1));
        EXPECT_TRUE(slept(waits[k])) << waits[k].calls << " calls";
        EXPECT_GT(waits[k].calls, MARGIN / UNIT);
    }
}

TEST_F(Idle, AKeyBreaksThePatternAtOnce) {
    // The key comes at the second call of the seventh wait; nothing takes it.
    player.during_call = [](int16_t frames_shown, size_t) {
        static bool pressed = false;
        if (frames_shown == 7 && !pressed) pressed = pc_press_key(0x1071);
    };
    std::vector<Wait> waits = player.play(14, 5);
    expect_on_time(waits, 5);
    EXPECT_TRUE(slept(waits[5]));
    EXPECT_GT(waits[6].calls, 250u);  // the rest of it unit by unit
    EXPECT_GT(waits[7].calls, 300u);
    EXPECT_GT(waits[8].calls, 300u);
    EXPECT_TRUE(slept(waits[9]));
}

TEST_F(Idle, ANewFileIsLearntAfresh) {
    expect_on_time(player.play(8, 5), 5);
    // Sleeping to the first file's pattern would miss every deadline of the second.
    std::vector<Wait> waits = player.play(8, 2);
    expect_on_time(waits, 2);
    EXPECT_GT(waits[0].calls, 100u);
    EXPECT_GT(waits[1].calls, 100u);
    EXPECT_TRUE(slept(waits[2]));
}

TEST_F(Idle, AStallFallsBackToPollingUnitByUnitAtOnce) {
    // 200 ms pass in one call of the fifth wait, as when the host stops the machine.
    player.during_call = [](int16_t frames_shown, size_t) {
        static bool stalled = false;
        if (frames_shown == 5 && !stalled) {
            stalled = true;
            pc_advance_clock(1193182 / 5);
        }
    };
    std::vector<Wait> waits = player.play(12, 5);
    EXPECT_GT(waits[4].length, interval(5));  // that frame is late, and the lateness is not made up
    // The next deadline counts from a reading taken within a unit, so that wait may end a
    // part of a unit late; the ones after it keep the pattern exactly.
    EXPECT_LT(waits[5].length, interval(5) + UNIT);
    expect_on_time(std::vector<Wait>(waits.begin() + 6, waits.end()), 5);
    EXPECT_TRUE(slept(waits[3]));
    EXPECT_GT(waits[5].calls, 300u);
    EXPECT_TRUE(slept(waits[6]));
}

TEST_F(Idle, APatternGoesOnAcrossMidnight) {
    pc_set_clock(DAY - 5 * interval(5) - 5 * TICK);
    std::vector<Wait> waits = player.play(12, 5);
    EXPECT_GT(pc_clock(), DAY);
    expect_on_time(waits, 5);
    for (size_t k = 2; k < waits.size(); ++k) EXPECT_TRUE(slept(waits[k])) << "wait " << k + 1;
}

TEST_F(Idle, KeyTestsWithNothingBetweenWaitForAKey) {
    uint64_t start = pc_clock();
    EXPECT_EQ(peek_key(), 0);
    EXPECT_EQ(pc_clock(), start);  // one test is a look
    for (int i = 0; i < 4; ++i) EXPECT_EQ(peek_key(), 0);
    EXPECT_GT(pc_clock(), start);
    EXPECT_LE(pc_clock() - start, 4 * LONGEST_SLEEP);
    pc_press_key(0x011B);
    uint64_t pressed = pc_clock();
    EXPECT_EQ(peek_key(), 0x011B);
    EXPECT_EQ(pc_clock(), pressed);
}
}  // namespace
