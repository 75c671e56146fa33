// Stopping the PC from outside: a stop signal (Ctrl+C, SIGTERM, SIGHUP, ...), a closed window,
// a lost display, or Ctrl+C typed in the window. A stop runs once, whatever else arrives
// meanwhile: the program's stop actions, the video mode found at start set back, and the exit,
// with 128 + N for signal N and, for the window, the status the program gave.
#pragma once

// A stop runs the armed actions, the last armed first, however many are armed.
void arm_stop_action(void (*action)(void* context), void* context);
void disarm_stop_action(void (*action)(void* context), void* context);
// The status a closed window or a lost display ends the program with: 130, as Ctrl+C, until
// the program gives another (0 while it only waits for the user to end it).
void set_window_stop_status(int status);

// The program takes the console as a program of the PC has it: stop signals (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT) and Ctrl+Z become the machine's, standard input brings keys (a terminal is
// set to pass each key on at once when the program first asks for one, and set back on every
// way out), and closed standard descriptors are filled. A program that does not ask keeps its
// own signal dispositions, terminal and standard input.
void take_console();
