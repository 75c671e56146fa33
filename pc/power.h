// Stopping the PC: Ctrl+C, SIGTERM or a closed window end the program at once, after the
// video mode found at start is set back. A program may register one action for that path.
#pragma once

void set_stop_action(void (*action)());  // null clears it
