#include "apps/flimake/progress.h"

#include <cstdio>

#include "services/bios.h"
#include "services/dos.h"

namespace {

constexpr uint16_t STANDARD_ERROR = 2;
constexpr double TICKS_PER_SECOND = TIMER_HZ / 65536.0;
constexpr int BAR_WIDTH = 30;

bool standard_error_is_console() {
    uint16_t information;
    return device_information(STANDARD_ERROR, &information) && (information & DEVICE_IS_DEVICE) &&
           (information & DEVICE_IS_CONSOLE);
}

uint32_t ticks_since(uint32_t start) {
    uint32_t now = read_ticks();
    return now >= start ? now - start : now + TICKS_PER_DAY - start;
}

void draw(Progress* progress, int done) {
    char bar[BAR_WIDTH + 1];
    int filled = progress->total ? static_cast<int>(static_cast<int64_t>(done) * BAR_WIDTH / progress->total) : 0;
    for (int i = 0; i < BAR_WIDTH; ++i) bar[i] = i < filled ? '#' : '.';
    bar[BAR_WIDTH] = '\0';
    char rate[32] = "";
    uint32_t elapsed = ticks_since(progress->start);
    if (elapsed > 0) std::snprintf(rate, sizeof rate, ", %.0f frames/s", done * TICKS_PER_SECOND / elapsed);
    int width = std::fprintf(stderr, "\r%-8s [%s] %d/%d%s", progress->stage, bar, done, progress->total, rate) - 1;
    if (width < progress->width) std::fprintf(stderr, "%*s", progress->width - width, "");  // over a longer line
    if (width > progress->width) progress->width = width;
    std::fflush(stderr);
}

}  // namespace

void progress_start(Progress* progress, const char* stage, int total) {
    *progress = Progress{standard_error_is_console(), stage, total, 0, 0, 0};
    if (!progress->shown) return;
    progress->start = progress->last_drawn = read_ticks();
    draw(progress, 0);
}

void progress_step(Progress* progress, int done) {
    if (!progress->shown) return;
    uint32_t now = read_ticks();
    if (now == progress->last_drawn && done != progress->total) return;
    progress->last_drawn = now;
    draw(progress, done);
}

void progress_end(Progress* progress) {
    if (!progress->shown) return;
    std::fprintf(stderr, "\r%*s\r", progress->width, "");
    std::fflush(stderr);
    progress->shown = false;
}
