// The VGA and its monitor. Mode 13h shows the first 64000 bytes of the video memory through
// the DAC, refreshed 70 times a second. The monitor is the host's window (pc/window.cpp);
// under SDL's offscreen or dummy driver it is a monitor nobody looks at, whose retrace bit
// always reads 1.
//
// Each refresh begins with the vertical retrace, when a program changes the picture unseen;
// then the monitor scans the picture out, and the window shows what the memory holds. The
// retrace lasts a few scan lines, less than a frame's work took on the machines the system
// was written for: a program sees each retrace once, at its first look.
#include <algorithm>
#include <cstring>

#include "pc/machine.h"
#include "pc/segments.h"
#include "pc/testing.h"
#include "pc/window.h"

namespace {
constexpr uint64_t REFRESH_PERIODS = TIMER_HZ / 70;  // one picture of the 70 Hz refresh
constexpr uint64_t RETRACE_PERIODS = TIMER_HZ / 1000;  // the vertical retrace, about 1 ms
constexpr uint16_t WIDTH = 320, HEIGHT = 200;

enum Monitor { NO_MONITOR, WINDOW, UNSEEN, TEST_MONITOR };

struct Display {
    uint8_t mode = TEXT_MODE, mode_at_start = TEXT_MODE;
    Monitor monitor = NO_MONITOR;
    uint64_t last_scan = 0;  // number of the last scan out
    uint64_t retrace_seen = UINT64_MAX;  // number of the refresh whose retrace the program saw
    bool status_read_zero = false;  // the previous read of 3DAh found no retrace
    uint32_t retrace_after = 0;  // test monitor: reads left before the retrace bit reads 1
    bool rescan = true;  // the whole picture goes out at the next scan, changed or not
};
Display display;

// What the monitor showed at its last scan: the video memory and the DAC's colours.
struct Scanned {
    uint8_t pixels[WIDTH * HEIGHT];
    uint32_t colours[256];
};
Scanned scanned;

bool open_monitor() {
    if (display.monitor != NO_MONITOR) return true;
    switch (window_open(WIDTH, HEIGHT)) {
    case SEEN_WINDOW: display.monitor = WINDOW; return true;
    case UNSEEN_WINDOW: display.monitor = UNSEEN; return true;
    case NO_WINDOW: return false;
    }
    return false;
}

void close_monitor() {
    window_close();
    if (display.monitor != TEST_MONITOR) display.monitor = NO_MONITOR;
}

bool row_scanned(int y) {
    return std::memcmp(video_memory() + y * WIDTH, scanned.pixels + y * WIDTH, WIDTH) == 0;
}

void dac_colours(uint32_t colours[256]) {
    for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u | dac_colour(static_cast<uint8_t>(i));
}

bool picture_changed() {
    uint32_t colours[256];
    dac_colours(colours);
    return display.rescan || std::memcmp(colours, scanned.colours, sizeof colours) != 0 ||
           std::memcmp(video_memory(), scanned.pixels, sizeof scanned.pixels) != 0;
}

// The monitor scans one picture out. A picture already shown is not sent again, and of a
// changed one only the rows that changed, unless the colours changed too.
void scan_out() {
    uint32_t colours[256];
    dac_colours(colours);
    int first = 0, end = HEIGHT;
    if (!display.rescan && std::memcmp(colours, scanned.colours, sizeof colours) == 0) {
        while (first < HEIGHT && row_scanned(first)) ++first;
        if (first == HEIGHT) return;
        while (row_scanned(end - 1)) --end;
    }
    display.rescan = false;
    std::memcpy(scanned.colours, colours, sizeof colours);
    std::memcpy(scanned.pixels + first * WIDTH, video_memory() + first * WIDTH, static_cast<size_t>((end - first) * WIDTH));
    window_present(scanned.pixels, scanned.colours, static_cast<uint16_t>(first), static_cast<uint16_t>(end));
}

// Scan n begins when the retrace of refresh n - 1 ends.
uint64_t scan_at(uint64_t now) { return (now + REFRESH_PERIODS - RETRACE_PERIODS) / REFRESH_PERIODS; }
}  // namespace

void reset_display(bool test_monitor) {
    close_monitor();
    display = Display{};
    display.monitor = test_monitor ? TEST_MONITOR : NO_MONITOR;
    std::memset(video_memory(), 0, VIDEO_MEMORY_BYTES);
}

void restore_video_mode() {
    close_monitor();
    display.mode = display.mode_at_start;
}

void display_poll() {
    if (display.monitor != WINDOW) return;
    uint64_t now = time_now();
    window_poll(now);
    uint64_t scan = scan_at(now);
    if (scan != display.last_scan) {
        display.last_scan = scan;
        scan_out();
    }
}

// A changed picture is shown when the next scan begins.
uint64_t display_due() {
    if (display.monitor != WINDOW) return UINT64_MAX;
    uint64_t due = window_due();
    if (picture_changed()) due = std::min(due, display.last_scan * REFRESH_PERIODS + RETRACE_PERIODS);
    return due;
}

uint8_t input_status() {
    idle_work();
    if (display.monitor == TEST_MONITOR) {
        if (display.retrace_after == 0) return STATUS_VERTICAL_RETRACE;
        --display.retrace_after;
        return 0x00;
    }
    if (display.monitor != WINDOW) return STATUS_VERTICAL_RETRACE;  // nothing scans an unseen display out
    display_poll();
    uint64_t now = time_now();
    uint64_t refresh_number = now / REFRESH_PERIODS;
    bool in_retrace = now % REFRESH_PERIODS < RETRACE_PERIODS && refresh_number != display.retrace_seen;
    if (!in_retrace && display.status_read_zero) {
        // A poll for the retrace: idle until it begins. One that began while the machine slept
        // is seen, also by a late wake.
        idle_until((refresh_number + 1) * REFRESH_PERIODS);
        refresh_number = time_now() / REFRESH_PERIODS;
        in_retrace = refresh_number != display.retrace_seen;
    }
    if (in_retrace) display.retrace_seen = refresh_number;
    display.status_read_zero = !in_retrace;
    return in_retrace ? STATUS_VERTICAL_RETRACE : 0x00;
}

// Interrupt 10h: AH = 00h sets the mode in AL (bit 7 keeps the video memory), AH = 0Fh
// reports it in AL with the columns in AH and the page in BH.
uint16_t video_service(RegisterBlock& r) {
    idle_work();
    uint8_t function = static_cast<uint8_t>(r.ax >> 8);
    if (function == VIDEO_SET_MODE) {
        at_power_off(restore_video_mode);
        uint8_t mode = static_cast<uint8_t>(r.ax & 0x7F);
        bool keep_memory = r.ax & MODE_KEEPS_MEMORY;
        if (mode == VIDEO_MODE_320X200X256) {
            if (!open_monitor()) return 0;  // the mode does not take
        } else {
            close_monitor();
        }
        display.mode = mode;
        if (!keep_memory) std::memset(video_memory(), 0, VIDEO_MEMORY_BYTES);
        display.last_scan = 0;
        display.rescan = true;
        return 0;
    }
    if (function == VIDEO_GET_MODE) {
        uint8_t columns = display.mode == VIDEO_MODE_320X200X256 ? 40 : 80;
        r.ax = static_cast<uint16_t>(columns << 8 | display.mode);
        r.bx = static_cast<uint16_t>(r.bx & 0x00FF);
        return 0;
    }
    return 0;
}

void pc_retrace_after(uint32_t reads) { display.retrace_after = reads; }
const uint8_t* pc_video_memory() { return video_memory(); }
