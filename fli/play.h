// The timed playback loop.
#pragma once
#include <cstdint>
#include "fli/file.h"

// Nonzero to go on, 0 to stop.
typedef int16_t (*PlayCallback)(int16_t frames_shown, int16_t frame_count, int16_t loops_done);

// Speed negative: the header's. 0 when the callback ended the playback, else the error.
FliError fli_play(const char* path, int16_t speed, PlayCallback callback);
