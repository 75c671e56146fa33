// Switching the PC on and off. The machine powers on at its first use; Ctrl+C, SIGTERM and
// a closed window switch it off at the next moment the system touches it, which happens
// at every frame and every turn of a wait.
#include "pc/power.h"

#include <signal.h>
#include <unistd.h>

#include "pc/machine.h"

namespace {
struct Power {
    bool on;
    bool test_monitor;
    void (*stop_action)();
    bool stopping;
    bool recording;
    std::vector<PcEvent> events;
};
Power power;
volatile sig_atomic_t stop_signal = 0;

void on_signal(int number) {
    if (stop_signal) _exit(128 + number);  // a second request while stopping
    stop_signal = number;
}

void reset_devices() {
    reset_segments();
    reset_dos();
    reset_dac();
    reset_timer_device();
    reset_display();
    reset_keyboard();
}
}  // namespace

void power_on() {
    if (power.on) return;
    power.on = true;
    struct sigaction action{};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    signal(SIGXFSZ, SIG_IGN);  // a file too large is a short write, as on a full disk
    reset_devices();
}

bool on_test_monitor() { return power.test_monitor; }

void check_stop() {
    if (stop_signal && !power.stopping) power_off(128 + stop_signal);
}

void power_off(int status) {
    power.stopping = true;  // the stop action's own services must not end it half done
    void (*action)() = power.stop_action;
    power.stop_action = nullptr;
    if (action) action();
    restore_video_mode();
    _exit(status);
}

void set_stop_action(void (*action)()) {
    power_on();
    power.stop_action = action;
}

void record(PcEvent::Kind kind, uint16_t number, uint16_t value, const RegisterBlock* registers) {
    if (!power.recording) return;
    power.events.push_back(PcEvent{kind, number, value, registers ? *registers : RegisterBlock{}});
}

void pc_reset() {
    power_on();
    power.test_monitor = true;
    power.stop_action = nullptr;
    power.recording = false;
    power.events.clear();
    reset_devices();
}

void pc_record(bool on) {
    power.recording = on;
    if (on) power.events.clear();
}

const std::vector<PcEvent>& pc_events() { return power.events; }
