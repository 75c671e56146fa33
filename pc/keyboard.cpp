// The keyboard BIOS: a buffer of 15 keys, filled from the window and, once the program has
// taken the console and first asked the keyboard for a key (until then standard input is the
// program's, which may read it as a file), from standard input, each byte one key: a pipe or
// a file as it comes, a terminal whenever the program is in front of it, with the terminal set
// to pass each key on at once, unechoed, and set back as it was on every way out and whenever
// the program leaves the front.
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "pc/machine.h"
#include "pc/testing.h"

namespace {
constexpr int BUFFER_SLOTS = 16;  // a ring of 16 words holds 15 keys
// Key tests come on every turn of a wait; the pipe is asked at most this often, which no
// typist notices and which keeps a wait from making a host call on every turn.
constexpr uint64_t INPUT_POLL_PERIODS = TIMER_HZ / 1000;

struct Keyboard {
    uint16_t ring[BUFFER_SLOTS];
    int head, tail;
    bool test_monitor;  // nothing arrives but what a test puts into the buffer
    bool read_standard_input;
    bool input_brings_keys;  // the console is taken and standard input is no terminal
    bool at_terminal;     // the console is taken and standard input is a terminal
    bool terminal_asked;  // the program has asked for a key: the terminal is to be taken
    bool input_polled;  // since the keyboard was reset
    uint64_t input_polled_at;
};
Keyboard keyboard;

// Scan codes of the US layout for the printable characters 20h to 7Eh.
constexpr uint8_t SCAN_OF_CHARACTER[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,
};

uint16_t key_code_for_byte(uint8_t byte) {
    uint8_t scan = 0;
    if (byte >= 0x20 && byte <= 0x7E) scan = SCAN_OF_CHARACTER[byte - 0x20];
    else if (byte == 0x0D || byte == 0x0A) scan = 0x1C;  // Enter, Ctrl+Enter
    else if (byte == 0x1B) scan = 0x01;
    else if (byte == 0x08) scan = 0x0E;
    else if (byte == 0x09) scan = 0x0F;
    else if (byte >= 0x01 && byte <= 0x1A) scan = SCAN_OF_CHARACTER['a' - 0x20 + byte - 1];  // Ctrl+letter
    else if (byte == 0x00) scan = 0x03;  // Ctrl+2
    return static_cast<uint16_t>(scan << 8 | byte);
}

// The code the BIOS gives a key of the window.
uint16_t code_of(const WindowKey& key) {
    static const char SHIFTED_DIGITS[] = ")!@#$%^&*(";
    uint8_t c = key.character;
    switch (key.kind) {
    case WindowKey::FUNCTION: return static_cast<uint16_t>((0x3A + c) << 8);  // F1 is 3Bh
    case WindowKey::UP: return 0x4800;
    case WindowKey::DOWN: return 0x5000;
    case WindowKey::LEFT: return 0x4B00;
    case WindowKey::RIGHT: return 0x4D00;
    case WindowKey::CHARACTER: break;
    }
    if (c >= 'a' && c <= 'z') {
        if (key.ctrl) return key_code_for_byte(static_cast<uint8_t>(c - 'a' + 1));
        return key_code_for_byte(key.shift ? static_cast<uint8_t>(c - 'a' + 'A') : c);
    }
    if (c >= '0' && c <= '9' && key.shift) return key_code_for_byte(static_cast<uint8_t>(SHIFTED_DIGITS[c - '0']));
    if (c >= 0x20 || c == 0x0D || c == 0x1B || c == 0x08 || c == 0x09) return key_code_for_byte(c);
    return 0;
}

// The terminal the program was started from, while the keyboard has it.
struct Terminal {
    bool taken;
    termios saved;
};
Terminal terminal;

// A program in the background leaves the terminal to the one in front: it would be stopped
// for reading it or for setting it.
void take_terminal() {
    if (terminal.taken || tcgetpgrp(0) != getpgrp() || tcgetattr(0, &terminal.saved) != 0) return;
    termios keys = terminal.saved;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &keys) != 0) return;
    terminal.taken = true;
    keyboard.read_standard_input = true;
}

bool buffer_full() { return (keyboard.tail + 1) % BUFFER_SLOTS == keyboard.head; }

// Standard input keys stay in the pipe until the buffer has room for them.
void read_standard_input() {
    while (keyboard.read_standard_input && !buffer_full()) {
        pollfd input{0, POLLIN, 0};
        if (poll(&input, 1, 0) <= 0) return;
        uint8_t byte;
        ssize_t got = (input.revents & (POLLIN | POLLHUP)) ? read(0, &byte, 1) : -1;
        if (got != 1) {
            keyboard.read_standard_input = false;  // end of input, or none to read
            return;
        }
        keyboard_store(key_code_for_byte(byte));
    }
}

// A program sent to the back and brought to the front again without being stopped (a shell's
// `bg` and `fg`) is told nothing: the terminal is taken again when it is found in front.
void take_keys() {
    if (keyboard.test_monitor) return;
    uint64_t now = time_now();
    if (keyboard.input_polled && now - keyboard.input_polled_at < INPUT_POLL_PERIODS) return;
    keyboard.input_polled = true;
    keyboard.input_polled_at = now;
    if (keyboard.terminal_asked && !terminal.taken) take_terminal();
    read_standard_input();
}
}  // namespace

void reset_keyboard(bool test_monitor) {
    keyboard_give_back_terminal();
    keyboard = Keyboard{};
    keyboard.test_monitor = test_monitor;
}

void keyboard_take_standard_input() {
    if (keyboard.test_monitor) return;
    keyboard.at_terminal = isatty(0);
    keyboard.input_brings_keys = !keyboard.at_terminal;
}

void keyboard_give_back_terminal() {
    if (!terminal.taken) return;
    tcsetattr(0, TCSANOW, &terminal.saved);
    terminal.taken = false;
    keyboard.read_standard_input = false;
}

void keyboard_take_terminal_again() {
    if (keyboard.terminal_asked) take_terminal();
}

int keyboard_input_fd() { return keyboard.read_standard_input && !buffer_full() ? 0 : -1; }

void keyboard_read_input() { read_standard_input(); }

bool keyboard_store(uint16_t code) {
    if (buffer_full()) return false;  // the BIOS drops the key (and would beep)
    idle_forget();
    keyboard.ring[keyboard.tail] = code;
    keyboard.tail = (keyboard.tail + 1) % BUFFER_SLOTS;
    return true;
}

// Interrupt 16h: AH = 00h waits for a key and takes it; AH = 01h reports the waiting key in
// AX with the zero flag clear, or sets the zero flag when none waits.
uint16_t keyboard_service(RegisterBlock& r) {
    if (keyboard.input_brings_keys) {
        keyboard.input_brings_keys = false;
        keyboard.read_standard_input = true;
    }
    if (keyboard.at_terminal && !keyboard.terminal_asked) {
        keyboard.terminal_asked = true;
        take_terminal();
        atexit(keyboard_give_back_terminal);
    }
    uint8_t function = static_cast<uint8_t>(r.ax >> 8);
    if (function == 0x00 || function == 0x10) {
        take_keys();
        while (keyboard.head == keyboard.tail) {
            if (keyboard.test_monitor) {  // nothing will ever arrive: a test asked too much
                r.ax = 0;
                return 0;
            }
            idle_for_key();
            take_keys();
        }
        idle_work();
        r.ax = keyboard.ring[keyboard.head];
        keyboard.head = (keyboard.head + 1) % BUFFER_SLOTS;
        return 0;
    }
    if (function == 0x01 || function == 0x11) {
        take_keys();
        if (keyboard.head == keyboard.tail) idle_key_test();
        if (keyboard.head == keyboard.tail) return FLAG_ZERO;
        r.ax = keyboard.ring[keyboard.head];
        return 0;
    }
    return 0;
}

// Ctrl+C in the window is Ctrl+C at the terminal: a stop, not a key.
bool keyboard_press(const WindowKey& key) {
    if (key.kind == WindowKey::CHARACTER && key.ctrl && key.character == 'c') return false;
    if (uint16_t code = code_of(key)) keyboard_store(code);
    return true;
}

bool pc_press_key(uint16_t code) { return keyboard_store(code); }

int pc_keys_waiting() { return (keyboard.tail - keyboard.head + BUFFER_SLOTS) % BUFFER_SLOTS; }
