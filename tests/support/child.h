// Programs run by tests as child processes. A child's environment is the test's without
// anything that picks a display (DISPLAY, WAYLAND_DISPLAY, SDL's variables), plus what its
// launch names; it runs in a process group of its own, which ends with it or with the test.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

typedef std::vector<std::string> Environment;  // "NAME=value"

extern const Environment HEADLESS;    // SDL's display that nobody sees
extern const Environment NO_DISPLAY;  // none at all

struct Launch {
    std::vector<std::string> command;  // the program, found on PATH, and its arguments
    Environment environment = NO_DISPLAY;
    std::string folder = "";  // where it starts; the test's own when empty
    // Waiting on standard input when it starts (as much as a pipe holds, 64 KiB; the rest as
    // the child reads), then its end, unless the input stays open for more.
    std::string input = "";
    bool input_stays_open = false;
    double timeout = 60;  // for run(): seconds it may take before it is ended
};

class Child {
public:
    explicit Child(const Launch& launch);
    // Asks the group to stop, then ends it.
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool send_input(const std::string& bytes);
    void close_input();
    bool send_signal(int number);
    // The exit status (128 + the signal that ended it), or -1 while it still runs after
    // `seconds`. Once the child has ended, what is left of its group is ended too.
    int wait(double seconds);
    bool exited() const { return exited_; }  // ended by its own exit, not by a signal
    bool wait_for_output(const std::string& text, double seconds);
    // Standard output and standard error as they came.
    const std::string& output() const { return output_; }
    long peak_kib() const { return peak_kib_; }  // its largest resident set once it has ended

private:
    void take_output(int timeout_ms);
    pid_t pid_ = -1;
    int input_ = -1, from_child_ = -1;
    int status_ = -1;
    bool exited_ = false;
    long peak_kib_ = 0;
    std::string output_;
};

struct CommandResult {
    int status;  // as Child::wait, -1 when it was ended for taking longer than its timeout
    std::string output;
    long peak_kib;  // the child's largest resident set
};
CommandResult run(const Launch& launch);

std::vector<std::string> shell(const std::string& script);
bool have_program(const std::string& name);

// Whether `condition` holds within `seconds`, asked every 20 ms.
template <typename Condition>
bool within(double seconds, Condition condition) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Runs `work` in a forked child whose files may not grow past `limit` bytes, a write past it
// coming back short, and returns what the child reports ("child failed" when it does not end
// well).
std::string with_file_size_limit(unsigned long limit, const std::function<std::string()>& work);
