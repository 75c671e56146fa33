// The playback loop. The first frame is shown once; every pass then runs from the second
// frame to the ring frame, which turns the last picture back into the first, so passes
// follow one another without a seam.
#include "fli/play.h"

#include "fli/display.h"
#include "fli/read.h"
#include "services/bios.h"

namespace {
constexpr int32_t CLOCK_UNITS_PER_SPEED_UNIT = 65;
constexpr int32_t CLOCK_UNITS_PER_DAY = TICKS_PER_DAY * 256;  // the clock starts again at midnight

// How far the reading lies past the deadline, negative before it. The clock can step back
// by up to a tick between readings; only a step back by more than half a day is midnight.
int32_t past_deadline(uint32_t reading, uint32_t deadline) {
    int32_t past = static_cast<int32_t>(reading - deadline);
    if (past < -CLOCK_UNITS_PER_DAY / 2) past += CLOCK_UNITS_PER_DAY;
    return past;
}

FliError finish(uint16_t handle, FliError result) {
    file_close(handle);
    return result;
}

FliError display_frame(const FliHeader* header, uint16_t handle) {
    return fli_is_flc(header) ? flc_display_frame(handle) : fli_display_frame(handle);
}

// The last frame of a pass: the ring frame, or for an FLC that has none (its file ends right
// after the last counted frame) the first frame again.
FliError display_ring_frame(const FliHeader* header, uint16_t handle, int32_t first_frame) {
    int32_t at = fli_is_flc(header) ? file_tell(handle) : -1;
    FliError result = display_frame(header, handle);
    if (result != FLI_ERR_SHORT_FILE || at < 0 || file_tell(handle) != at) return result;
    file_seek(handle, first_frame, 0);
    return display_frame(header, handle);
}
}  // namespace

int32_t fli_frame_interval(const FliHeader* header) {
    if (!fli_is_flc(header)) return static_cast<int32_t>(header->speed) * CLOCK_UNITS_PER_SPEED_UNIT;
    uint64_t milliseconds = header->speed ? header->speed : FLC_DEFAULT_MILLISECONDS;
    if (milliseconds > FLC_LONGEST_MILLISECONDS) milliseconds = FLC_LONGEST_MILLISECONDS;
    return static_cast<int32_t>((milliseconds * TIMER_HZ + 128000) / 256000);
}

FliError fli_play(const char* path, int16_t speed, PlayCallback callback) {
    reset_timer();
    FliHeader header;
    FliError result = fli_open(path, &header);
    if (result < 0) return result;
    uint16_t handle = static_cast<uint16_t>(result);
    int16_t frame_count = header.frame_count;
    int16_t frames_shown = 0;
    int16_t loops_done = 0;
    if (callback(frames_shown, frame_count, loops_done) == 0) return finish(handle, FLI_OK);

    result = fli_prepare_display(&header);
    if (result < 0) return finish(handle, result);
    int32_t first_frame = fli_is_flc(&header) ? file_tell(handle) : 0;
    result = display_frame(&header, handle);
    if (result < 0) return finish(handle, result);
    int32_t second_frame = file_tell(handle);
    uint32_t previous = read_clock();
    // Wide, so that speeds above 504 keep their true interval.
    int32_t interval = speed < 0 ? fli_frame_interval(&header) : int32_t{speed} * CLOCK_UNITS_PER_SPEED_UNIT;

    if (frame_count <= 0) {
        // No pass holds a frame, so no frame's wait would ask the callback again: wait for
        // one that never comes, asking it on every turn as any wait does.
        frames_shown = 1;
        while (callback(frames_shown, frame_count, loops_done) != 0) read_clock();
        return finish(handle, FLI_OK);
    }

    for (;;) {
        file_seek(handle, second_frame, 0);
        for (int16_t index = 0; index < frame_count; ++index) {
            ++frames_shown;
            uint32_t deadline = previous + static_cast<uint32_t>(interval);
            uint32_t reading;
            do {
                if (callback(frames_shown, frame_count, loops_done) == 0) return finish(handle, result);
                reading = read_clock();
            } while (past_deadline(reading, deadline) < 0);
            previous = reading;
            result = index + 1 < frame_count ? display_frame(&header, handle)
                                             : display_ring_frame(&header, handle, first_frame);
            if (result < 0) return finish(handle, result);
        }
        ++loops_done;
    }
}
