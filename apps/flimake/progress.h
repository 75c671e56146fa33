// A one-line progress bar on standard error while it is a terminal; nothing otherwise.
#pragma once
#include <cstdint>

struct Progress {
    bool shown;
    const char* stage;
    int total;
    uint32_t start;      // BIOS ticks
    uint32_t last_drawn;
    int width;  // of the line drawn last
};

void progress_start(Progress* progress, const char* stage, int total);
void progress_step(Progress* progress, int done);  // redrawn at most once a tick
void progress_end(Progress* progress);             // the line is cleared
