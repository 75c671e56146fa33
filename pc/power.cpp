// Switching the PC off. The machine is on from the start (each device's first state is its
// power-on state) and takes the console (stop signals, Ctrl+Z, standard input's keys) only
// when the program asks for it. A stop from outside switches it off at the next moment the
// system touches it, which happens at every frame and every turn of a wait; the stop runs
// once, to its end: the program's stop actions, the video mode found at start set back, the
// terminal given back.
#include "pc/power.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <iterator>
#include <vector>

#include "pc/machine.h"

namespace {
// The signals by which a user, a terminal or a supervisor asks a program to stop. Others keep
// their own meaning (a tool around the program may use the alarm or the user signals).
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct StopAction {
    void (*run)(void* context);
    void* context;
};

// As many as the program arms: one for each output it is writing, and a few of its own.
struct Power {
    std::vector<StopAction> stop_actions;
    void (*video_way_out)() = nullptr;
    int window_stop_status = 130;
    bool stopping = false;
    int status = 0;  // of the stop under way
};
Power power;
volatile sig_atomic_t stop_signal = 0;

// A second signal while one is pending or being handled changes nothing.
void on_signal(int number) {
    if (stop_signal == 0) stop_signal = number;
}

void handle(int number, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

// Stopped from the terminal (Ctrl+Z), the program leaves the terminal as it found it, and
// takes it again when it goes on.
void on_suspend(int) {
    int saved_errno = errno;
    keyboard_give_back_terminal();
    handle(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);  // stops as the handler returns
    errno = saved_errno;
}

void on_continue(int) {
    int saved_errno = errno;
    handle(SIGTSTP, on_suspend);
    keyboard_take_terminal_again();
    errno = saved_errno;
}

// Standard input, output and error closed at start would be taken by the first files opened,
// and keys read from a file or messages written into one: they read as empty and discard.
void fill_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) close(null);
    }
}
}  // namespace

void take_console() {
    fill_standard_descriptors();
    for (int number : STOP_SIGNALS) handle(number, on_signal);
    handle(SIGTSTP, on_suspend);
    handle(SIGCONT, on_continue);
    handle(SIGXFSZ, SIG_IGN);  // a file too large is a short write, as on a full disk
    handle(SIGPIPE, SIG_IGN);  // a message nobody reads is lost, and the program goes on
    keyboard_take_standard_input();
}

void reset_power() { power = Power{}; }

void at_power_off(void (*video_way_out)()) { power.video_way_out = video_way_out; }

void check_stop() {
    if (stop_signal && !power.stopping) power_off(128 + stop_signal);
}

bool powering_off() { return power.stopping; }

int window_stop_status() { return power.window_stop_status; }

void power_off(int status) {
    if (power.stopping) _exit(power.status);  // a device that fails on the way out ends it there
    power.stopping = true;  // the stop action's own services must not end it half done
    power.status = status;
    while (!power.stop_actions.empty()) {
        StopAction action = power.stop_actions.back();
        power.stop_actions.pop_back();
        action.run(action.context);
    }
    if (power.video_way_out) power.video_way_out();
    keyboard_give_back_terminal();
    _exit(status);
}

void arm_stop_action(void (*action)(void* context), void* context) {
    power.stop_actions.push_back(StopAction{action, context});
}

void disarm_stop_action(void (*action)(void* context), void* context) {
    auto& actions = power.stop_actions;
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        if (it->run != action || it->context != context) continue;
        actions.erase(std::next(it).base());
        return;
    }
}

void set_window_stop_status(int status) {
    power.window_stop_status = status;
}

