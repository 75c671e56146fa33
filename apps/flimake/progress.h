// A one-line progress bar on standard error while it is a terminal, nothing otherwise. It
// fits the terminal's width, is redrawn a few times a second, and is cleared at the end and
// by a stop.
#pragma once
#include <cstdint>

struct Progress {
    bool shown;
    const char* stage;
    int total;
    uint32_t start;       // fine clock readings
    uint32_t last_drawn;
    int width;            // of the longest line drawn
};

void progress_start(Progress* progress, const char* stage, int total);
// One look at the clock: call it after some work, not twice in a row.
void progress_step(Progress* progress, int done);
void progress_end(Progress* progress);
