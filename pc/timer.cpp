// The clock of the PC: one time base, counted in periods of the interval timer's input,
// drives both the timer's channel 0 and the BIOS tick count, so that the two agree as they
// do on a real machine: the tick interrupt comes each time channel 0 wraps.
#include <poll.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <time.h>

#include "pc/machine.h"
#include "pc/testing.h"

namespace {

// As the BIOS leaves it: mode 3, reload 65536, ticks counted from midnight.
struct Timer {
    bool is_virtual = false;
    bool started = false;  // the host clock: at the machine's first look at the time
    uint64_t virtual_now = 0, virtual_step = 0;
    uint64_t host_start_ns = 0, periods_at_host_start = 0;

    // Channel 0.
    uint8_t mode = 3;           // 2 rate generator, 3 square wave
    uint32_t reload = 65536;    // 1 to 65536
    uint64_t count_start = 0;   // time base when counting began
    uint8_t access = 3;         // 1 low byte, 2 high byte, 3 low then high
    bool high_byte_next = false;  // the flip-flop of low-then-high access
    uint8_t pending_low = 0;
    bool latched = false;
    uint16_t latch = 0;

    // Ticks: counted from the last time channel 0 was started.
    uint64_t ticks_at_count_start = 0;
    uint64_t last_day = 0;      // for the midnight indication
    uint64_t last_read = 0;     // time base of the system's last reading of the clock
};
Timer timer;

uint64_t periods_since_midnight_now() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    uint64_t since_midnight_ns =
        (static_cast<uint64_t>(local.tm_hour) * 3600 + static_cast<uint64_t>(local.tm_min) * 60 +
         static_cast<uint64_t>(local.tm_sec)) * NANOSECONDS + static_cast<uint64_t>(now.tv_nsec);
    return since_midnight_ns * TIMER_HZ / NANOSECONDS;
}

// A virtual clock set back before the count began restarts the count there.
uint64_t elapsed_since_count_start(uint64_t now) {
    if (now < timer.count_start) {
        timer.count_start = now;
        timer.ticks_at_count_start = now / 65536;
    }
    return now - timer.count_start;
}

uint16_t channel_count(uint64_t now) {
    uint64_t elapsed = elapsed_since_count_start(now);
    uint32_t count;
    if (timer.mode == 3) {
        uint32_t half = timer.reload / 2 ? timer.reload / 2 : 1;
        count = timer.reload - 2 * static_cast<uint32_t>(elapsed % half);
    } else {
        count = timer.reload - static_cast<uint32_t>(elapsed % timer.reload);
    }
    return static_cast<uint16_t>(count);  // 65536 reads as 0
}

uint64_t ticks_at(uint64_t now) {
    uint64_t elapsed = elapsed_since_count_start(now);
    return timer.ticks_at_count_start + elapsed / timer.reload;
}

void start_count(uint32_t reload) {
    uint64_t now = time_read_by_system();
    timer.ticks_at_count_start = ticks_at(now);
    timer.reload = reload ? reload : 65536;
    timer.count_start = now;
    idle_forget();
}

uint64_t host_nanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * NANOSECONDS + static_cast<uint64_t>(now.tv_nsec);
}

// The count began at the tick before the time of day the host tells.
void start_counting_from(uint64_t periods_since_midnight) {
    timer.periods_at_host_start = periods_since_midnight;
    timer.count_start = periods_since_midnight - periods_since_midnight % 65536;
    timer.ticks_at_count_start = timer.count_start / 65536;
    timer.started = true;
}

void start_host_clock() {
    timer.host_start_ns = host_nanoseconds();
    // The host may let a sleep run on by its timer slack, 50 us unless asked otherwise:
    // a quarter of a clock unit. Idling must wake when it asked to.
    prctl(PR_SET_TIMERSLACK, 1UL);
    start_counting_from(periods_since_midnight_now());
}
}  // namespace

void reset_timer_device(bool virtual_clock) {
    timer = Timer{};
    timer.is_virtual = virtual_clock;
    if (virtual_clock) start_counting_from(0);
}

uint64_t time_now() {
    if (timer.is_virtual) return timer.virtual_now;
    if (!timer.started) start_host_clock();
    uint64_t elapsed_ns = host_nanoseconds() - timer.host_start_ns;
    return timer.periods_at_host_start + elapsed_ns / 1000 * TIMER_HZ / 1000000;
}

uint64_t time_read_by_system() {
    if (timer.is_virtual) timer.virtual_now += timer.virtual_step;
    return time_now();
}

// Sleeps to the host time at which the time base reaches `periods`, not for a length of
// time, so that the time spent getting to sleep does not add to the wait.
void sleep_until(uint64_t periods, pollfd* watched, int count) {
    if (timer.is_virtual) {
        if ((count == 0 || poll(watched, static_cast<nfds_t>(count), 0) == 0) && periods > timer.virtual_now)
            timer.virtual_now = periods;
        return;
    }
    if (periods < timer.periods_at_host_start) periods = timer.periods_at_host_start;  // long past: no wait
    uint64_t elapsed_us = ((periods - timer.periods_at_host_start) * 1000000 + TIMER_HZ - 1) / TIMER_HZ;
    uint64_t wake_ns = timer.host_start_ns + elapsed_us * 1000;
    uint64_t now_ns = host_nanoseconds();
    uint64_t wait_ns = wake_ns > now_ns ? wake_ns - now_ns : 0;
    timespec wait{static_cast<time_t>(wait_ns / NANOSECONDS), static_cast<long>(wait_ns % NANOSECONDS)};
    ppoll(watched, static_cast<nfds_t>(count), &wait, nullptr);
}

void spin_until(uint64_t periods) {
    if (timer.is_virtual) {
        if (periods > timer.virtual_now) timer.virtual_now = periods;
        return;
    }
    while (time_now() < periods) continue;
}

// The tick count changes when channel 0 wraps; the latched count is read for its high byte,
// the clock unit, and the machine takes it to change with the unit.
uint64_t clock_changes_at(ClockReading reading, uint64_t now) {
    if (reading == TIMER_COUNT) return (now / 256 + 1) * 256;
    uint64_t elapsed = elapsed_since_count_start(now);
    return timer.count_start + (elapsed / timer.reload + 1) * timer.reload;
}

void timer_write(uint16_t port, uint8_t value) {
    if (port == 0x43) {
        if (value >> 6 != 0) return;  // only channel 0 is wired
        uint8_t access = (value >> 4) & 3;
        if (access == 0) {  // latch command
            timer.last_read = idle_clock(TIMER_COUNT);
            timer.latch = channel_count(timer.last_read);
            timer.latched = true;
            timer.high_byte_next = false;
            return;
        }
        timer.access = access;
        uint8_t mode = (value >> 1) & 7;
        timer.mode = (mode == 3 || mode == 7) ? 3 : 2;
        timer.high_byte_next = false;
        timer.latched = false;
        idle_forget();
        return;
    }
    // Data port of channel 0.
    if (timer.access == 1) {
        start_count(value);
    } else if (timer.access == 2) {
        start_count(static_cast<uint32_t>(value) << 8);
    } else if (!timer.high_byte_next) {
        timer.pending_low = value;
        timer.high_byte_next = true;
    } else {
        timer.high_byte_next = false;
        start_count(static_cast<uint32_t>(value) << 8 | timer.pending_low);
    }
}

uint8_t timer_read(uint16_t port) {
    if (port != 0x40) return 0xFF;
    uint16_t count = timer.latched ? timer.latch : channel_count(time_read_by_system());
    uint8_t value;
    if (timer.access == 1) {
        value = static_cast<uint8_t>(count);
        timer.latched = false;
    } else if (timer.access == 2) {
        value = static_cast<uint8_t>(count >> 8);
        timer.latched = false;
    } else if (!timer.high_byte_next) {
        value = static_cast<uint8_t>(count);
        timer.high_byte_next = true;
    } else {
        value = static_cast<uint8_t>(count >> 8);
        timer.high_byte_next = false;
        timer.latched = false;
    }
    return value;
}

// Interrupt 1Ah, AH = 00h: the tick count since midnight in CX:DX, AL nonzero when
// midnight has passed since the last call.
uint16_t clock_service(RegisterBlock& r) {
    if (r.ax >> 8 != 0x00) return FLAG_CARRY;
    timer.last_read = idle_clock(TICK_COUNT);
    uint64_t ticks = ticks_at(timer.last_read);
    uint64_t day = ticks / TICKS_PER_DAY;
    uint32_t today = static_cast<uint32_t>(ticks % TICKS_PER_DAY);
    r.cx = static_cast<uint16_t>(today >> 16);
    r.dx = static_cast<uint16_t>(today);
    r.ax = day != timer.last_day ? 1 : 0;
    timer.last_day = day;
    return 0;
}

void pc_set_clock(uint64_t timer_periods) { timer.virtual_now = timer_periods; }
void pc_advance_clock(uint64_t timer_periods) { timer.virtual_now += timer_periods; }
void pc_set_clock_step(uint32_t timer_periods_per_read) { timer.virtual_step = timer_periods_per_read; }
uint64_t pc_clock() { return timer.virtual_now; }
uint64_t pc_last_clock_reading() { return timer.last_read; }
