// Test hooks: drive the PC from a test and look inside it.
#pragma once
#include <cstdint>
#include <vector>
#include "pc/interrupts.h"

// Puts the machine into its power-on state on a test monitor: mode 3, empty key buffer, DAC
// and video memory black, the timer in mode 3, the virtual clock at 0 with no step, the
// retrace bit reading 1, no stop action, nothing recorded. Mode 13h always takes on the
// test monitor; no window opens.
void pc_reset();

// Keys, as the keyboard BIOS stores them (scan code high, character low). Returns false
// when the 15-key buffer is full and the key was dropped.
bool pc_press_key(uint16_t code);
int pc_keys_waiting();

// The virtual clock counts periods of the timer's 1,193,182 Hz input since midnight; the
// BIOS tick count and the timer's count both follow it. Each reading of the time base
// (tick count or timer latch) first moves it on by the step.
void pc_set_clock(uint64_t timer_periods);
void pc_advance_clock(uint64_t timer_periods);
void pc_set_clock_step(uint32_t timer_periods_per_read);
uint64_t pc_clock();
// The time base at the system's last reading of the clock, on any clock: at the first callback
// call after a frame, when the wait for it ended.
uint64_t pc_last_clock_reading();

// The retrace bit of 3DAh reads 0 for the next `reads` reads, then 1.
void pc_retrace_after(uint32_t reads);

// What the system did: port traffic and interrupts, in order, while recording.
struct PcEvent {
    enum Kind { PORT_IN, PORT_OUT, INTERRUPT } kind;
    uint16_t number;  // port or interrupt number
    uint16_t value;   // byte read or written; AX on entry for an interrupt
    RegisterBlock registers;  // on entry, for an interrupt
};
void pc_record(bool on);  // on clears what was recorded
const std::vector<PcEvent>& pc_events();

// The display as a monitor sees it.
const uint8_t* pc_video_memory();
const uint8_t* pc_frame_buffer();  // the video card's memory behind its VESA modes
struct DacEntry {
    uint8_t red, green, blue;  // as the DAC holds them: 6 bits, or 8 once switched
};
DacEntry pc_dac(uint8_t index);
uint32_t pc_dac_rgb(uint8_t index);  // 0xRRGGBB with 8-bit levels, (v << 2) | (v >> 4)
