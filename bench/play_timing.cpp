// How closely the playback loop keeps its schedule, and what waiting costs.
//
//     play_timing [speed [frames]]      (default: speed 5, 144 frames, about 10 s)
//     play_timing FILE                  the counted frames of FILE, at its speed
//
// Writes an animation of a bar moving over stripes at the given speed, or takes FILE, plays
// its counted frames once, on the unseen display of SDL's dummy driver unless SDL_VIDEODRIVER
// names another, and reports, for each frame after the first, how late its wait ended
// against the loop's schedule (the previous frame's clock reading plus the interval), and the
// CPU time the player's thread used per second of play.
//
// A wait ends at the clock reading that reaches its deadline, which the PC tells at the first
// callback call after the frame. The schedule puts the end of the wait for frame k one
// interval after the end of the wait for frame k-1, so that wait is late by (end k - end k-1)
// - interval. Reading and decoding a frame, and in a window waiting for the retrace to show
// it, come after the reading and do not count.
//
// Beside the player, on a thread of its own, a bare sleep wakes at each frame's time, one
// interval after the last: how late it wakes is the machine's own lateness, measured over the
// same seconds and as many frames, so that what is the machine and what is the player can be
// told apart (a stall of the machine's falls on both alike).
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fli/play.h"
#include "fli/read.h"
#include "fli/screen.h"
#include "fliwrite/writer.h"
#include "pc/testing.h"
#include "services/bios.h"

namespace {

constexpr double CLOCK_UNIT_NS = 256 * 1e9 / TIMER_HZ;

int64_t now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

double cpu_seconds() {  // of the calling thread
    rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void paint(Screen* screen, int frame) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            bool bar = (x - frame * 4 + 640) % 320 < 24;
            screen->pixels[y * 320 + x] = static_cast<uint8_t>(bar ? 200 : 1 + (x / 16 + y / 20) % 8);
        }
    for (int i = 0; i < 256; ++i) {
        screen->colour_map[3 * i] = static_cast<uint8_t>(i % 64);
        screen->colour_map[3 * i + 1] = static_cast<uint8_t>((i * 3) % 64);
        screen->colour_map[3 * i + 2] = static_cast<uint8_t>(63 - i % 64);
    }
}

bool write_animation(const std::string& path, uint16_t speed, int frames) {
    Screen* current = screen_alloc_full();
    Screen* previous = screen_alloc_full();
    FliHeader header;
    FliError handle = fli_create(path.c_str(), &header, speed);
    bool written = current && previous && handle > 0;
    for (int i = 0; written && i < frames; ++i) {
        paint(current, i);
        written = fli_next_frame(static_cast<uint16_t>(handle), &header, current, i ? previous : nullptr) == FLI_OK;
        std::swap(current, previous);
    }
    if (written) written = fli_finish(static_cast<uint16_t>(handle), &header, previous, current) == FLI_OK;
    if (handle > 0) file_close(static_cast<uint16_t>(handle));
    screen_free(current);
    screen_free(previous);
    return written;
}

// Per frame, the clock reading that ended the wait for it; for the first, the reading after it.
std::vector<uint64_t> ended_at;

int16_t until_last_frame(int16_t frames_shown, int16_t frame_count, int16_t) {
    if (frames_shown > 0 && static_cast<size_t>(frames_shown) > ended_at.size()) ended_at.push_back(pc_last_clock_reading());
    return frames_shown < frame_count ? 1 : 0;
}

struct Witness {
    double interval_ns;
    int waits;
    std::vector<double> late_ms;
};

void witness_sleeps(Witness* w) {
    int64_t start = now_ns();
    for (int k = 1; k <= w->waits; ++k) {
        int64_t wake = start + static_cast<int64_t>(double(k) * w->interval_ns);
        timespec at{static_cast<time_t>(wake / 1000000000), static_cast<long>(wake % 1000000000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        w->late_ms.push_back(double(now_ns() - wake) / 1e6);
    }
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    size_t i = static_cast<size_t>(p * double(values.size() - 1) + 0.5);
    return values[i];
}

}  // namespace

int main(int argc, char** argv) {
    bool given = argc == 2 && (argv[1][0] < '0' || argv[1][0] > '9');
    std::string path = given ? argv[1] : (std::filesystem::temp_directory_path() / "play_timing.fli").string();
    uint16_t speed = static_cast<uint16_t>(argc > 1 && !given ? std::atoi(argv[1]) : 5);
    int frames = argc > 2 ? std::atoi(argv[2]) : 144;
    int32_t interval = speed * 65;  // clock units
    if (given) {
        FliHeader header;
        FliError handle = fli_open(path.c_str(), &header);
        if (handle < 0) {
            std::printf("%s: %s\n", path.c_str(), fli_error_text(handle));
            return 1;
        }
        file_close(static_cast<uint16_t>(handle));
        interval = fli_frame_interval(&header);
        frames = header.frame_count;
    }
    if (frames < 2 || frames > INT16_MAX) {
        std::printf("frames: 2 to %d\n", INT16_MAX);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (!given && !write_animation(path, speed, frames)) {
        std::printf("could not write %s\n", path.c_str());
        return 1;
    }
    uint8_t mode = static_cast<uint8_t>(get_video_mode());
    set_video_mode(VIDEO_MODE_320X200X256);
    if (get_video_mode() != VIDEO_MODE_320X200X256) {
        std::printf("mode 13h did not take\n");
        return 1;
    }

    ended_at.reserve(static_cast<size_t>(frames));
    double interval_ms = interval * CLOCK_UNIT_NS / 1e6;
    Witness witness{interval_ms * 1e6, frames - 1, {}};
    std::thread witness_thread(witness_sleeps, &witness);
    double cpu_start = cpu_seconds();
    int64_t wall_start = now_ns();
    FliError result = fli_play(path.c_str(), -1, until_last_frame);
    double cpu = cpu_seconds() - cpu_start;
    double wall = double(now_ns() - wall_start) / 1e9;
    witness_thread.join();
    set_video_mode(mode);
    if (!given) std::filesystem::remove(path);
    if (result != FLI_OK || ended_at.size() != static_cast<size_t>(frames)) {
        std::printf("playback ended with %d after %zu frames\n", result, ended_at.size());
        return 1;
    }

    std::vector<double> late_ms;
    for (size_t k = 1; k < ended_at.size(); ++k)
        late_ms.push_back(double(ended_at[k] - ended_at[k - 1]) * 1e3 / TIMER_HZ - interval_ms);
    std::printf("%d frames, interval %.3f ms, played in %.3f s\n", frames, interval_ms, wall);
    std::printf("lateness: median %.3f ms, 99th percentile %.3f ms, worst %.3f ms\n", percentile(late_ms, 0.5),
                percentile(late_ms, 0.99), *std::max_element(late_ms.begin(), late_ms.end()));
    std::printf("CPU: %.2f%% of one core (%.3f s in %.3f s)\n", 100 * cpu / wall, cpu, wall);
    const std::vector<double>& bare = witness.late_ms;
    std::printf("bare sleep to each frame's time, beside it: lateness median %.3f ms, 99th percentile %.3f ms, "
                "worst %.3f ms\n",
                percentile(bare, 0.5), percentile(bare, 0.99), *std::max_element(bare.begin(), bare.end()));
    return 0;
}
