// How the machine idles. The system waits as a DOS program does, by polling: the clock until
// a deadline, the retrace bit until the retrace, the key buffer until a key, a pipe until it
// is ready. Every poll comes here and says when what it looks at can next change; the machine
// sleeps until then, or sooner for what cannot wait: a key on standard input, the window's
// turn (a changed picture to draw when its scan is due, events to take), and never more than
// 50 ms at once, so that keys are looked at that often whatever the program waits for.
//
// The clock is polled until a deadline the machine is not told. The waits of an animation
// follow a pattern, though: each ends one frame's interval after the one before. So the
// policy notes the reading at which each wait ended (the program went on to other work),
// trusts the next wait to last the shorter of the last two, and sleeps in one go until a
// margin before that; from there it wakes at every clock unit, so that close to the deadline
// readings stay within a unit, and the change predicted to end it is met by spinning for
// its last tenth of a millisecond. A wait that breaks the pattern, a key (the program may change
// what it waits for) or a timer programmed anew (a new animation) falls back to waking at
// every unit until the pattern is learnt again.
#include <poll.h>

#include <algorithm>

#include "pc/machine.h"

namespace {
constexpr uint64_t NEVER = UINT64_MAX;
constexpr uint64_t UNIT = 256;                  // a clock unit: 1/256 of a BIOS tick
constexpr uint64_t AT_MOST = TIMER_HZ / 20;     // 50 ms: no sleep is longer
constexpr uint64_t MARGIN = TIMER_HZ * 3 / 1000;  // a wake after a long sleep can be late by ms
constexpr uint64_t SPIN = TIMER_HZ / 10000;       // 0.1 ms, spun to the change that ends a wait

struct Idle {
    // What the program did last.
    bool worked = false;         // something other than polling since the last clock reading
    bool tested_keys = false;    // its last act was a key test that found none
    uint64_t last_reading = NEVER;                   // time base of the last clock reading
    uint64_t unchanged_until[CLOCK_READINGS] = {};   // per reading since the work: when it can change, 0 unread
    // What the waits taught.
    uint64_t last_end = NEVER;   // the reading that ended the last wait, NEVER when none
    uint64_t gaps[2] = {};       // between the ends of the last three waits, 0 when unknown
};
Idle idle;

// What the program read from the clock no longer tells what the next reading gives.
void clear_readings() {
    for (uint64_t& until : idle.unchanged_until) until = 0;
}

void forget() {
    idle.last_reading = idle.last_end = NEVER;
    idle.gaps[0] = idle.gaps[1] = 0;
    clear_readings();
}

uint64_t predicted_end() {
    if (idle.last_end == NEVER || idle.gaps[0] == 0 || idle.gaps[1] == 0) return NEVER;
    return idle.last_end + std::min(idle.gaps[0], idle.gaps[1]);
}

// A wait that ended far from where it was expected breaks the pattern: its length starts the
// pattern anew. One that ended late but within the margin only met a slow wake.
void end_of_wait(uint64_t end) {
    if (idle.last_end != NEVER && end > idle.last_end) {
        uint64_t gap = end - idle.last_end;
        uint64_t expected = predicted_end();
        bool fits = expected == NEVER || (end + UNIT >= expected && end <= expected + MARGIN);
        idle.gaps[0] = fits ? idle.gaps[1] : 0;
        idle.gaps[1] = gap;
    }
    idle.last_end = end;
}

// Sleeps until the time base reaches `wake` or `fd` is ready for `events`, and sooner for a
// key on standard input, the window's turn or the longest sleep; then a stop that came ends
// the program, or the keyboard and the display take what came. True when `fd` is ready.
bool sleep_until_change(uint64_t wake, int fd, short events) {
    wake = std::min({wake, time_now() + AT_MOST, display_due()});
    pollfd watched[2];
    int count = 0;
    if (fd >= 0) watched[count++] = pollfd{fd, events, 0};
    int keys = keyboard_input_fd();
    if (keys >= 0) watched[count++] = pollfd{keys, POLLIN, 0};
    sleep_until(wake, watched, count);
    check_stop();
    if (keys >= 0 && watched[count - 1].revents) keyboard_read_input();
    display_poll();
    return fd >= 0 && watched[0].revents;
}

// Anything but a look at the clock or the key buffer.
void work() {
    idle.worked = true;
    idle.tested_keys = false;
    display_may_change();
}
}  // namespace

void reset_idle() { idle = Idle{}; }

void idle_work() { work(); }

void idle_forget() { forget(); }

// A reading of the clock is a poll when the program read the same before, since it last
// worked, and nothing it has read from the clock since can have changed yet.
uint64_t idle_clock(ClockReading reading) {
    display_poll();
    idle.tested_keys = false;
    if (idle.worked) {
        idle.worked = false;
        if (idle.last_reading != NEVER) end_of_wait(idle.last_reading);
        clear_readings();
    }
    for (;;) {
        uint64_t now = time_read_by_system();
        uint64_t unchanged = NEVER;
        for (uint64_t until : idle.unchanged_until)
            if (until) unchanged = std::min(unchanged, until);
        if (idle.unchanged_until[reading] == 0 || now >= unchanged) {
            idle.unchanged_until[reading] = clock_changes_at(reading, now);
            idle.last_reading = now;
            return now;
        }
        uint64_t wake = unchanged;
        uint64_t end = predicted_end();
        if (end != NEVER) {
            // The change predicted to end the wait is met as it comes, not slept to: the host
            // wakes a sleeper late by its own waking time, a spin of moments is not late.
            uint64_t ending = end / UNIT * UNIT;
            if (unchanged == ending && now + SPIN >= ending) {
                spin_until(ending);
                continue;
            }
            if (unchanged == ending) wake = ending - SPIN;
            else if (end > MARGIN && end - MARGIN > wake) wake = end - MARGIN;
        }
        sleep_until_change(wake, -1, 0);
    }
}

void idle_until(uint64_t changes_at) {
    work();
    sleep_until_change(changes_at, -1, 0);
}

// A key test repeated with nothing between waits for a key as a key read does.
void idle_key_test() {
    if (idle.tested_keys) sleep_until_change(NEVER, -1, 0);
    idle.tested_keys = true;
}

void idle_for_key() {
    work();
    sleep_until_change(NEVER, -1, 0);
}

bool idle_for_transfer(int fd, bool writing) {
    short events = writing ? POLLOUT : POLLIN;
    pollfd ready{fd, events, 0};
    if (poll(&ready, 1, 0) != 0) return true;  // ready, or the transfer finds out what is wrong
    bool became_ready = sleep_until_change(NEVER, fd, events);
    // The sleep took the picture for unchanged; what the program does with the transfer
    // may change it, as after a wait for a key.
    work();
    return became_ready;
}
