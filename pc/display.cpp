// The VGA and its monitor. Mode 13h shows the first 64000 bytes of the video memory through
// the DAC; the VESA BIOS extension's 256-colour modes show the card's own memory through its
// linear frame buffer. The picture is refreshed 70 times a second. The monitor is the host's
// window (pc/window.cpp); under SDL's offscreen or dummy driver it is a monitor nobody looks
// at, whose retrace bit always reads 1.
//
// Each refresh begins with the vertical retrace, when a program changes the picture unseen;
// then the monitor scans the picture out, and the window shows what the memory holds. The
// retrace lasts a few scan lines, less than a frame's work took on the machines the system
// was written for: a program sees each retrace once, at its first look.
#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "pc/machine.h"
#include "pc/segments.h"
#include "pc/testing.h"
#include "pc/window.h"

namespace {
constexpr uint64_t REFRESH_PERIODS = TIMER_HZ / 70;  // one picture of the 70 Hz refresh
constexpr uint64_t RETRACE_PERIODS = TIMER_HZ / 1000;  // the vertical retrace, about 1 ms
constexpr uint16_t MODE_13H_WIDTH = 320, MODE_13H_HEIGHT = 200;
constexpr uint8_t IN_A_VESA_MODE = 0xFF;  // what the video BIOS tells of its own mode meanwhile

// The VESA modes of 256 colours, each with its linear frame buffer, a line its width long.
// 320x240 is the card's own, shown as the others at 4:3, with square pixels.
struct VesaMode {
    uint16_t number, width, height;
};
constexpr VesaMode VESA_MODES[] = {
    {0x100, 640, 400}, {0x101, 640, 480}, {0x103, 800, 600}, {0x105, 1024, 768}, {0x107, 1280, 1024},
    {0x120, 320, 240},
};

enum Monitor { NO_MONITOR, WINDOW, UNSEEN, TEST_MONITOR };

struct Display {
    uint8_t mode = TEXT_MODE, mode_at_start = TEXT_MODE;
    const VesaMode* vesa_mode = nullptr;  // while in a VESA mode
    Monitor monitor = NO_MONITOR;
    uint64_t last_scan = 0;  // number of the last scan out
    uint64_t retrace_seen = UINT64_MAX;  // number of the refresh whose retrace the program saw
    bool status_read_zero = false;  // the previous read of 3DAh found no retrace
    uint32_t retrace_after = 0;  // test monitor: reads left before the retrace bit reads 1
    bool rescan = true;  // the whole picture goes out at the next scan, changed or not
    // The program has worked since the picture was last found as scanned: it may have changed.
    bool may_have_changed = true;
};
Display display;

// What the monitor showed at its last scan: the picture and the DAC's colours.
struct Scanned {
    std::vector<uint8_t> pixels;
    uint32_t colours[256];
};
Scanned scanned;

// What the monitor scans out: the memory of the mode, and its size.
struct Picture {
    const uint8_t* pixels;
    uint16_t width, height;
};
Picture picture() {
    if (display.vesa_mode) return Picture{linear_frame_buffer(), display.vesa_mode->width, display.vesa_mode->height};
    return Picture{video_memory(), MODE_13H_WIDTH, MODE_13H_HEIGHT};
}

bool open_monitor(uint16_t width, uint16_t height) {
    if (display.monitor == TEST_MONITOR || display.monitor == UNSEEN) return true;
    switch (window_open(width, height)) {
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

void dac_colours(uint32_t colours[256]) {
    for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u | dac_colour(static_cast<uint8_t>(i));
}

bool picture_changed() {
    uint32_t colours[256];
    dac_colours(colours);
    Picture shown = picture();
    return display.rescan || std::memcmp(colours, scanned.colours, sizeof colours) != 0 ||
           std::memcmp(shown.pixels, scanned.pixels.data(), scanned.pixels.size()) != 0;
}

// The monitor scans one picture out. A picture already shown is not sent again, and of a
// changed one only the rows that changed, unless the colours changed too.
void scan_out() {
    uint32_t colours[256];
    dac_colours(colours);
    Picture shown = picture();
    size_t row = shown.width;
    scanned.pixels.resize(row * shown.height);
    auto row_scanned = [&](int y) { return std::memcmp(shown.pixels + y * row, scanned.pixels.data() + y * row, row) == 0; };
    int first = 0, end = shown.height;
    if (!display.rescan && std::memcmp(colours, scanned.colours, sizeof colours) == 0) {
        while (first < shown.height && row_scanned(first)) ++first;
        if (first == shown.height) return;
        while (row_scanned(end - 1)) --end;
    }
    display.rescan = false;
    std::memcpy(scanned.colours, colours, sizeof colours);
    std::memcpy(scanned.pixels.data() + first * row, shown.pixels + first * row, (end - first) * row);
    window_present(scanned.pixels.data(), scanned.colours, static_cast<uint16_t>(first), static_cast<uint16_t>(end));
}

// Scan n begins when the retrace of refresh n - 1 ends.
uint64_t scan_at(uint64_t now) { return (now + REFRESH_PERIODS - RETRACE_PERIODS) / REFRESH_PERIODS; }

// A mode has been set: the DAC takes 6 bits a level again, and the picture goes out whole.
void mode_set(uint8_t mode, const VesaMode* vesa_mode, bool keep_memory) {
    display.mode = mode;
    display.vesa_mode = vesa_mode;
    if (!keep_memory) {
        if (vesa_mode) std::memset(linear_frame_buffer(), 0, static_cast<size_t>(vesa_mode->width) * vesa_mode->height);
        else std::memset(video_memory(), 0, VIDEO_MEMORY_BYTES);
    }
    dac_set_width(6);
    display.last_scan = 0;
    display.rescan = true;
}

// Interrupt 10h, AH = 00h: sets the mode in AL (bit 7 keeps the video memory).
uint16_t set_mode(RegisterBlock& r) {
    uint8_t mode = static_cast<uint8_t>(r.ax & 0x7F);
    if (mode == VIDEO_MODE_320X200X256) {
        if (!open_monitor(MODE_13H_WIDTH, MODE_13H_HEIGHT)) return 0;  // the mode does not take
    } else {
        close_monitor();
    }
    mode_set(mode, nullptr, r.ax & MODE_KEEPS_MEMORY);
    return 0;
}

const VesaMode* vesa_mode_of(uint16_t number) {
    for (const VesaMode& mode : VESA_MODES)
        if (mode.number == (number & 0x1FF)) return &mode;
    return nullptr;
}

void put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    put16(at, static_cast<uint16_t>(value));
    put16(at + 2, static_cast<uint16_t>(value >> 16));
}

// The controller's information block at ES:DI, its list of modes at its end.
uint16_t controller_information(RegisterBlock& r) {
    uint8_t* block = static_cast<uint8_t*>(far_pointer(r.es, r.di));
    if (!block) return 0;
    std::memset(block, 0, VBE_INFORMATION_BYTES);
    std::memcpy(block, "VESA", 4);
    put16(block + VBE_INFORMATION_VERSION, 0x0200);
    put32(block + VBE_INFORMATION_CAPABILITIES, 1);  // the DAC switches to 8 bits
    constexpr uint16_t LIST = 256, TOTAL_MEMORY = 18;
    put16(block + TOTAL_MEMORY, static_cast<uint16_t>(FRAME_BUFFER_BYTES >> 16));
    put16(block + VBE_INFORMATION_MODES, static_cast<uint16_t>(r.di + LIST));
    put16(block + VBE_INFORMATION_MODES + 2, r.es);
    uint8_t* list = block + LIST;
    for (const VesaMode& mode : VESA_MODES) {
        put16(list, mode.number);
        list += 2;
    }
    put16(list, VBE_MODE_LIST_END);
    r.ax = VBE_DONE;
    return 0;
}

uint16_t mode_information(RegisterBlock& r) {
    const VesaMode* mode = vesa_mode_of(r.cx);
    uint8_t* block = static_cast<uint8_t*>(far_pointer(r.es, r.di));
    if (!mode || !block) {
        r.ax = 0x014F;
        return 0;
    }
    std::memset(block, 0, VBE_MODE_INFORMATION_BYTES);
    put16(block + VBE_MODE_ATTRIBUTES, VBE_MODE_USABLE);
    put16(block + VBE_MODE_BYTES_PER_LINE, mode->width);
    put16(block + VBE_MODE_WIDTH, mode->width);
    put16(block + VBE_MODE_HEIGHT, mode->height);
    block[VBE_MODE_BITS_PER_PIXEL] = 8;
    block[VBE_MODE_MEMORY_MODEL] = 4;
    put32(block + VBE_MODE_FRAME_BUFFER, FRAME_BUFFER_PHYSICAL);
    r.ax = VBE_DONE;
    return 0;
}

// A VESA mode is only ever shown through its linear frame buffer here.
uint16_t set_vesa_mode(RegisterBlock& r) {
    const VesaMode* mode = vesa_mode_of(r.bx);
    if (!mode || !(r.bx & VBE_LINEAR_FRAME_BUFFER) || !open_monitor(mode->width, mode->height)) {
        r.ax = 0x014F;
        return 0;
    }
    mode_set(IN_A_VESA_MODE, mode, r.bx & VBE_KEEP_MEMORY);
    r.ax = VBE_DONE;
    return 0;
}

uint16_t vesa_service(RegisterBlock& r) {
    switch (r.ax) {
    case VBE_CONTROLLER_INFORMATION: return controller_information(r);
    case VBE_MODE_INFORMATION: return mode_information(r);
    case VBE_SET_MODE: return set_vesa_mode(r);
    case VBE_GET_MODE:
        r.bx = display.vesa_mode ? display.vesa_mode->number | VBE_LINEAR_FRAME_BUFFER : display.mode;
        r.ax = VBE_DONE;
        return 0;
    case VBE_DAC_WIDTH:
        if ((r.bx & 0xFF) == 0) dac_set_width(static_cast<uint8_t>(r.bx >> 8));
        r.bx = static_cast<uint16_t>(dac_width() << 8 | (r.bx & 0xFF));
        r.ax = VBE_DONE;
        return 0;
    default: return 0;  // AX stays: not supported
    }
}
}  // namespace

void reset_display(bool test_monitor) {
    close_monitor();
    display = Display{};
    display.monitor = test_monitor ? TEST_MONITOR : NO_MONITOR;
    std::memset(video_memory(), 0, VIDEO_MEMORY_BYTES);
    std::memset(linear_frame_buffer(), 0, FRAME_BUFFER_BYTES);
    scanned.pixels.clear();
}

void restore_video_mode() {
    close_monitor();
    display.mode = display.mode_at_start;
    display.vesa_mode = nullptr;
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

// A changed picture is shown when the next scan begins. Only a program that works changes the
// picture: while it only polls, a picture found as scanned is not looked at again.
uint64_t display_due() {
    if (display.monitor != WINDOW) return UINT64_MAX;
    uint64_t due = window_due();
    if (!display.may_have_changed) return due;
    if (picture_changed()) return std::min(due, display.last_scan * REFRESH_PERIODS + RETRACE_PERIODS);
    display.may_have_changed = false;
    return due;
}

void display_may_change() { display.may_have_changed = true; }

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

// In text mode the screen is the terminal the program writes to: its columns (a byte's worth
// at most), those of standard error, output or input, the first that is a terminal; 80 when
// none is, and on a test's machine.
namespace {
uint8_t text_columns() {
    if (display.monitor == TEST_MONITOR) return 80;
    for (int fd : {2, 1, 0}) {
        winsize size{};
        if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            return static_cast<uint8_t>(std::min<int>(size.ws_col, 255));
    }
    return 80;
}
}  // namespace

// Interrupt 10h: AH = 00h sets a mode, AH = 0Fh reports it in AL with the columns in AH and
// the page in BH, AH = 4Fh reaches the VESA BIOS extension.
uint16_t video_service(RegisterBlock& r) {
    idle_work();
    at_power_off(restore_video_mode);
    uint8_t function = static_cast<uint8_t>(r.ax >> 8);
    if (function == VIDEO_SET_MODE) return set_mode(r);
    if (function == VIDEO_GET_MODE) {
        uint8_t columns = display.mode == VIDEO_MODE_320X200X256 ? 40 : text_columns();
        r.ax = static_cast<uint16_t>(columns << 8 | display.mode);
        r.bx = static_cast<uint16_t>(r.bx & 0x00FF);
        return 0;
    }
    if (function == VBE_SET_MODE >> 8) return vesa_service(r);
    return 0;
}

void pc_retrace_after(uint32_t reads) { display.retrace_after = reads; }
const uint8_t* pc_video_memory() { return video_memory(); }
const uint8_t* pc_frame_buffer() { return linear_frame_buffer(); }
