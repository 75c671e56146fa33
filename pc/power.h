// Stopping the PC from outside: a stop signal (Ctrl+C, SIGTERM, SIGHUP, ...), a closed window,
// a lost display, or Ctrl+C typed in the window. A stop runs once, whatever else arrives
// meanwhile: the program's stop action, the video mode found at start set back, and the exit,
// with 128 + N for signal N and, for the window, the status the program gave.
#pragma once

void set_stop_action(void (*action)());  // null clears it
// The status a closed window or a lost display ends the program with: 130, as Ctrl+C, until
// the program gives another (0 while it only waits for the user to end it).
void set_window_stop_status(int status);
