// The host's window that the VGA's monitor is: the only unit that knows SDL. It shows the
// pictures the adapter scans out, at 4:3 as a VGA monitor does, sharp, resizable, its first
// size the largest that fits the screen's usable area; it takes the window's keys for the
// keyboard and stops the machine when it is closed or its display is lost.
#pragma once
#include <cstdint>

enum WindowOpened : uint8_t {
    NO_WINDOW,      // no display to open one on (said once on standard error)
    UNSEEN_WINDOW,  // SDL's offscreen or dummy display: nothing is shown, nothing scans out
    SEEN_WINDOW,
};

// For pictures of `width` by `height` pixels; an open window takes pictures of a new size.
WindowOpened window_open(uint16_t width, uint16_t height);
void window_close();
// Takes the window's events when they are due: keys, full screen, a close, a redraw.
void window_poll(uint64_t now);
uint64_t window_due();  // when its events are next due, on the machine's time base
// Shows a picture, 0xRRGGBB colours for its indices; only rows `first` to `end` - 1 changed
// since the last one, unless the colours changed too.
void window_present(const uint8_t* pixels, const uint32_t colours[256], uint16_t first, uint16_t end);
