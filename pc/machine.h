// How the devices of the PC meet. Each device keeps its state in its own file; this
// header is the wiring between them and is not for the system above the PC.
#pragma once
#include <cstdint>
#include "pc/interrupts.h"

constexpr uint64_t NANOSECONDS = 1000000000;

// Power: the stop line.
void check_stop();       // a pending stop signal ends the program here
[[noreturn]] void power_off(int status);  // the one way a stop ends the program
bool powering_off();     // while the stop runs: the devices do nothing of their own
int window_stop_status();  // for a closed window or a lost display
// How the display sets the mode found at start back on the way out. It leaves this with the
// power rather than being called by name, as it stops the machine itself when its window
// closes.
void at_power_off(void (*video_way_out)());

// Interrupt services; each returns the flags word.
uint16_t dos_service(RegisterBlock& r);     // 21h
uint16_t video_service(RegisterBlock& r);   // 10h
uint16_t keyboard_service(RegisterBlock& r);  // 16h
uint16_t clock_service(RegisterBlock& r);   // 1Ah
uint16_t dpmi_service(RegisterBlock& r);    // 31h

// Devices on the port map.
void dac_write(uint16_t port, uint8_t value);
uint8_t dac_read(uint16_t port);
void timer_write(uint16_t port, uint8_t value);
uint8_t timer_read(uint16_t port);
uint8_t input_status();  // 3DAh

// The time base: timer input periods since the midnight before the machine started.
uint64_t time_read_by_system();  // a virtual clock first moves on by its step
uint64_t time_now();              // the machine's own look, which moves nothing
// Sleeps until the time base reaches `periods`, a signal comes or one of `watched` is ready.
// On the virtual clock the time passes at once, and the descriptors are only looked at.
struct pollfd;
void sleep_until(uint64_t periods, pollfd* watched, int count);
void spin_until(uint64_t periods);  // for moments only: reads the host's clock until then
// The clock as the system reads it: the BIOS tick count, and channel 0's count latched.
enum ClockReading { TICK_COUNT, TIMER_COUNT, CLOCK_READINGS };
uint64_t clock_changes_at(ClockReading reading, uint64_t now);  // when what it read at `now` can change

// Idling: every poll of the system comes to one policy (pc/idle.cpp), which decides how
// the machine sleeps; after a sleep the keyboard and the display take what came.
uint64_t idle_clock(ClockReading reading);  // the time base to read at
void idle_until(uint64_t changes_at);       // a poll of something that changes then
void idle_key_test();                       // one that found the key buffer empty
void idle_for_key();                        // a key read that found it empty
bool idle_for_transfer(int fd, bool writing);  // true once the host file is ready
void idle_work();    // the system does something other than polling
void idle_forget();  // what the waits taught no longer holds: a key came, the timer was programmed

// The memory the machine owns (pc/segments.cpp): the video memory, and DOS's disk transfer
// area, whose find record keeps DOS's layout with a name field long enough for a host name.
constexpr uint32_t VIDEO_MEMORY_BYTES = 65536;
uint8_t* video_memory();
uint8_t* transfer_area();
// The video card's own memory, all of it, that its VESA modes show through a linear frame
// buffer at FRAME_BUFFER_PHYSICAL once the extender maps it.
constexpr uint32_t FRAME_BUFFER_BYTES = 4u << 20;
constexpr uint32_t FRAME_BUFFER_PHYSICAL = 0xE0000000;
uint8_t* linear_frame_buffer();
// The extender's flat memory: blocks of any size (0 when none can be had), and the frame
// buffer mapped into it; a linear address names a block or a mapping.
uint32_t flat_alloc(uint32_t size);
bool flat_free(uint32_t linear);
uint32_t flat_map_frame_buffer(uint32_t offset, uint32_t size);

// The display: the VGA, the monitor behind it, and its refresh.
void restore_video_mode();  // back to the mode found at start, on the way out
void display_poll();        // refreshes the window when due and takes its events
uint64_t display_due();     // when the window next needs the machine: a refresh to draw, events to take
void display_may_change();  // the program has worked: the picture may have changed since the last look
uint32_t dac_colour(uint8_t index);  // 0xRRGGBB with 8-bit levels; a 6-bit v shows as (v << 2) | (v >> 4)
void dac_set_width(uint8_t bits);    // 6 or 8 bits a level
uint8_t dac_width();

// The keyboard buffer, filled by the window and standard input.
bool keyboard_store(uint16_t code);
int keyboard_input_fd();     // the descriptor that brings keys while the buffer has room, or -1
void keyboard_read_input();  // takes the keys it brought
// A key pressed in the window, as the window names it, for the keyboard to give it its BIOS
// code: a key that bears a character, an arrow, or a function key.
struct WindowKey {
    enum Kind : uint8_t { CHARACTER, FUNCTION, UP, DOWN, LEFT, RIGHT } kind;
    // CHARACTER: as the key bears it unshifted (letters lower case; Enter, Esc, Backspace and
    // Tab their control characters); FUNCTION: the number, 1 to 10.
    uint8_t character;
    bool shift, ctrl;
};
bool keyboard_press(const WindowKey& key);  // false for a key that stops the machine
// The terminal the keyboard took, set back as it was: on the way out and while the program is
// stopped (Ctrl+Z); taken again when it goes on in front.
void keyboard_take_standard_input();  // the program took the console
void keyboard_give_back_terminal();
void keyboard_take_terminal_again();

// Recording for tests.
void record_port(bool out, uint16_t port, uint8_t value);
void record_interrupt(uint8_t number, const RegisterBlock& registers);

// Each device put back into its power-on state, for the test bench; a test monitor is one
// with no window, no standard input and a virtual clock.
void reset_power();
void reset_dac();
void reset_timer_device(bool virtual_clock);
void reset_keyboard(bool test_monitor);
void reset_display(bool test_monitor);
void reset_dos();
void reset_directory();
void reset_segments();
void reset_idle();
