#include "apps/flimake/progress.h"

#include <cstdio>

#include "pc/interrupts.h"

namespace {

constexpr uint8_t DOS = 0x21;
constexpr uint8_t BIOS_CLOCK = 0x1A;
constexpr uint16_t GET_DEVICE_INFORMATION = 0x4400;
constexpr uint16_t STANDARD_ERROR = 2;
constexpr uint16_t IS_DEVICE = 0x80;
constexpr uint16_t IS_CONSOLE_OUTPUT = 0x02;
constexpr double TICKS_PER_SECOND = 1193182.0 / 65536;
constexpr uint32_t TICKS_PER_DAY = 0x1800B0;  // the BIOS count goes back to 0 at midnight
constexpr int BAR_WIDTH = 30;

bool standard_error_is_console() {
    RegisterBlock r{};
    r.ax = GET_DEVICE_INFORMATION;
    r.bx = STANDARD_ERROR;
    if (system_call(DOS, &r, &r) & FLAG_CARRY) return false;
    return (r.dx & IS_DEVICE) && (r.dx & IS_CONSOLE_OUTPUT);
}

uint32_t ticks() {
    RegisterBlock r{};
    system_call(BIOS_CLOCK, &r, &r);
    return static_cast<uint32_t>(r.cx) << 16 | r.dx;
}

uint32_t ticks_since(uint32_t start) {
    uint32_t now = ticks();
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
    progress->start = progress->last_drawn = ticks();
    draw(progress, 0);
}

void progress_step(Progress* progress, int done) {
    if (!progress->shown) return;
    uint32_t now = ticks();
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
