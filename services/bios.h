// The BIOS as a program calls it: the video mode, the keyboard, and the fine clock built
// on the BIOS tick count and channel 0 of the interval timer.
#pragma once
#include <cstdint>
#include "fli/interface.h"  // the PC's numbers, pc/interface.h, by their installed name

uint16_t get_video_mode();
uint8_t screen_columns();  // of the mode in use: in text mode, the terminal's
void set_video_mode(uint8_t mode);

uint16_t read_key();  // waits; scan code high, character low
uint16_t peek_key();  // 0 when no key waits

// Clock values count units of 1/256 of a BIOS tick (256 / 1,193,182 s) since midnight.
void reset_timer();
uint32_t read_clock();
uint32_t read_ticks();  // the BIOS tick count since midnight

// The VESA BIOS extension: its 256-colour modes with a linear frame buffer.
struct VesaModeInformation {
    uint16_t width, height, bytes_per_line;
    uint32_t frame_buffer;  // physical address
};
// The modes the extension offers, at most `room`; 0 when there is no extension.
uint16_t vesa_modes(uint16_t* modes, uint16_t room);
// False when the mode is not one of 256 colours with a linear frame buffer.
bool vesa_mode_information(uint16_t mode, VesaModeInformation* information);
bool set_vesa_mode(uint16_t mode);  // through its linear frame buffer
// The mode the display is in, whoever set it: a VESA mode's number, else the BIOS mode.
uint16_t current_display_mode();
uint8_t set_dac_width(uint8_t bits);  // the width the DAC takes, 6 or 8 bits a level
