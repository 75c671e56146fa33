// The BIOS as a program calls it: the video mode, the keyboard, and the fine clock built
// on the BIOS tick count and channel 0 of the interval timer.
#pragma once
#include <cstdint>
#include "fli/interface.h"  // the PC's numbers, pc/interface.h, by their installed name

uint16_t get_video_mode();
void set_video_mode(uint8_t mode);

uint16_t read_key();  // waits; scan code high, character low
uint16_t peek_key();  // 0 when no key waits

// Clock values count units of 1/256 of a BIOS tick (256 / 1,193,182 s) since midnight.
void reset_timer();
uint32_t read_clock();
uint32_t read_ticks();  // the BIOS tick count since midnight
