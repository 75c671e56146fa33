// Video mode, keyboard and clock services of the BIOS and the interval timer.
#pragma once
#include <cstdint>

constexpr uint8_t VIDEO_MODE_320X200X256 = 0x13;

uint16_t get_video_mode();
void set_video_mode(uint8_t mode);

uint16_t read_key();  // waits; scan code high, character low
uint16_t peek_key();  // 0 when no key waits

// Clock values count units of 1/256 of a BIOS tick (256 / 1,193,182 s) since midnight.
void reset_timer();
uint32_t read_clock();
