#include "apps/flimake/progress.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "pc/power.h"
#include "services/bios.h"
#include "services/dos.h"

namespace {

constexpr uint16_t STANDARD_ERROR = 2;
constexpr double CLOCK_UNITS_PER_SECOND = TIMER_HZ / 256.0;
constexpr uint32_t CLOCK_UNITS_PER_DAY = TICKS_PER_DAY * 256;
constexpr uint32_t REDRAW_UNITS = static_cast<uint32_t>(CLOCK_UNITS_PER_SECOND / 5);
constexpr int LINE_BYTES = 256;
// A terminal echoes Ctrl+C as two characters after the line, and wraps at its last column.
constexpr int KEPT_FREE = 3;
constexpr int SHORTEST_BAR = 10, LONGEST_BAR = 60;

bool standard_error_is_console() {
    uint16_t information;
    return device_information(STANDARD_ERROR, &information) && (information & DEVICE_IS_DEVICE) &&
           (information & DEVICE_IS_CONSOLE);
}

// The fine clock can step back by up to a tick between readings; only a step back by more
// than half a day is midnight.
uint32_t units_since(uint32_t start, uint32_t now) {
    int32_t since = static_cast<int32_t>(now - start);
    if (since < -static_cast<int32_t>(CLOCK_UNITS_PER_DAY / 2)) since += static_cast<int32_t>(CLOCK_UNITS_PER_DAY);
    return since > 0 ? static_cast<uint32_t>(since) : 0;
}

// The line in `room` characters: the stage, a bar as long as fits, the frames done and the
// rate; what does not fit goes, the rate first, then the bar, then the stage. The bar's
// length is that of the longest line the stage can have, so that it keeps its length.
int compose(char line[LINE_BYTES], int room, const Progress* progress, int done, uint32_t elapsed) {
    char total[16], counts[40], rate[40] = "";
    int digits = std::snprintf(total, sizeof total, "%d", progress->total);
    int counts_length = std::snprintf(counts, sizeof counts, "%*d/%s", digits, done, total);
    if (elapsed > 0) std::snprintf(rate, sizeof rate, ", %.0f frames/s", done * CLOCK_UNITS_PER_SECOND / elapsed);
    constexpr int STAGE = 7, BRACKETS = 4, LONGEST_RATE = 16;  // ", 99999 frames/s"
    for (int rate_room : {LONGEST_RATE, 0}) {
        int bar = room - STAGE - BRACKETS - counts_length - rate_room;
        if (bar > LONGEST_BAR) bar = LONGEST_BAR;
        if (bar < SHORTEST_BAR) continue;
        char cells[LONGEST_BAR + 1];
        int filled = progress->total ? static_cast<int>(static_cast<int64_t>(done) * bar / progress->total) : 0;
        for (int i = 0; i < bar; ++i) cells[i] = i < filled ? '#' : '.';
        cells[bar] = '\0';
        return std::snprintf(line, LINE_BYTES, "%-*s [%s] %s%s", STAGE, progress->stage, cells, counts,
                             rate_room ? rate : "");
    }
    if (room >= STAGE + 1 + counts_length) return std::snprintf(line, LINE_BYTES, "%-*s %s", STAGE, progress->stage, counts);
    if (room >= counts_length) return std::snprintf(line, LINE_BYTES, "%s", counts);
    line[0] = '\0';
    return 0;
}

void draw(Progress* progress, int done, uint32_t now) {
    progress->last_drawn = now;
    int room = screen_columns() - KEPT_FREE;
    if (room > LINE_BYTES - 1) room = LINE_BYTES - 1;
    char line[LINE_BYTES];
    int width = compose(line, room, progress, done, units_since(progress->start, now));
    int over = progress->width < room ? progress->width : room;  // what is left of a longer line
    std::fprintf(stderr, "\r%s%*s", line, over > width ? over - width : 0, "");
    std::fflush(stderr);
    if (width > progress->width) progress->width = width;
}

void clear(void* context) {
    Progress* progress = static_cast<Progress*>(context);
    std::fprintf(stderr, "\r%*s\r", progress->width + KEPT_FREE - 1, "");
    std::fflush(stderr);
}

}  // namespace

void progress_start(Progress* progress, const char* stage, int total) {
    *progress = Progress{standard_error_is_console(), stage, total, 0, 0, 0};
    if (!progress->shown) return;
    arm_stop_action(clear, progress);
    reset_timer();  // the fine clock counts in the timer mode it sets
    progress->start = read_clock();
    draw(progress, 0, progress->start);
}

void progress_step(Progress* progress, int done) {
    if (!progress->shown) return;
    uint32_t now = read_clock();
    if (done == progress->total || units_since(progress->last_drawn, now) >= REDRAW_UNITS) draw(progress, done, now);
}

void progress_end(Progress* progress) {
    if (!progress->shown) return;
    disarm_stop_action(clear, progress);
    clear(progress);
    progress->shown = false;
}
