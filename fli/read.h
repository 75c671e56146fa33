// Reading an FLI or FLC file from front to back.
#pragma once
#include <cstdint>
#include "fli/file.h"
#include "fli/format.h"
#include "fli/screen.h"

// The largest frame a reader holds: its header, and data that fit one memory block, whose
// size is a 16-bit count.
constexpr uint32_t FLI_FRAME_DATA_MAX = UINT16_MAX;
constexpr uint32_t FLI_FRAME_MAX = FLI_FRAME_HEADER_BYTES + FLI_FRAME_DATA_MAX;

// An FLC's frames may be as large as its pictures need, in large blocks.
constexpr uint32_t FLC_FRAME_DATA_MAX = 16u << 20;

// The handle, at the first frame, or -3 or -5: an FLC must have pictures of 8 bits a pixel
// and of some size. An FLC's first frame is where its header says, when a frame (or the
// prefix) is there, else right after the header.
FliError fli_open(const char* path, FliHeader* header);
// 0, or -2, -6, -8, or -7 for a screen that is not the size of the frame.
FliError fli_read_frame(uint16_t handle, Screen* screen, uint16_t show);
FliError fli_display_frame(uint16_t handle);
// An FLC's next frame onto a screen of its picture size, frame-level chunks that are no frame
// (the prefix of settings and any other) passed over; a frame that the file cuts short by its
// last pad byte is whole. 0, or -2, -6, -8, or -7 for a screen whose record disagrees with itself.
FliError flc_read_frame(uint16_t handle, Screen* screen, uint16_t show);
FliError flc_display_frame(uint16_t handle);
// The next frame of a file of the header's kind, onto a screen of its picture size: else -7.
FliError fli_read_frame_of(const FliHeader* header, uint16_t handle, Screen* screen, uint16_t show);
