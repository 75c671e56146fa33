// Reading an FLI file from front to back.
#pragma once
#include <cstdint>
#include "fli/file.h"
#include "fli/format.h"
#include "fli/screen.h"

// The largest frame a reader holds: its header, and data that fit one memory block, whose
// size is a 16-bit count.
constexpr uint32_t FLI_FRAME_DATA_MAX = UINT16_MAX;
constexpr uint32_t FLI_FRAME_MAX = FLI_FRAME_HEADER_BYTES + FLI_FRAME_DATA_MAX;

FliError fli_open(const char* path, FliHeader* header);  // the handle, or -3 or -5
// 0, or -2, -6, -8, or -7 for a screen that is not the size of the frame.
FliError fli_read_frame(uint16_t handle, Screen* screen, uint16_t show);
FliError fli_display_frame(uint16_t handle);
