// The timed playback loop.
#pragma once
#include <cstdint>
#include "fli/file.h"
#include "fli/format.h"

// Nonzero to go on, 0 to stop.
typedef int16_t (*PlayCallback)(int16_t frames_shown, int16_t frame_count, int16_t loops_done);

// Speed negative: the header's frame time; 0 or more: that many units of 65 clock units, an
// FLC's as an FLI's. The display is set up for the file (fli/display.h) before its first
// frame. An FLC without a ring frame goes from its last frame back to its first. 0 when the
// callback ended the playback, else the error.
FliError fli_play(const char* path, int16_t speed, PlayCallback callback);

// The time from one frame to the next in clock units: an FLI's speed counts units of 65; an
// FLC's milliseconds, where 0 stands for FLC_DEFAULT_MILLISECONDS, and a time beyond
// FLC_LONGEST_MILLISECONDS is that: a wait of half a day could not be told from one across
// midnight, and would not end.
constexpr uint32_t FLC_DEFAULT_MILLISECONDS = 70;
constexpr uint32_t FLC_LONGEST_MILLISECONDS = 3600000;  // an hour
int32_t fli_frame_interval(const FliHeader* header);
