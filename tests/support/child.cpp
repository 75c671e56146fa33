/*
 * Runs a command as a child process with a chosen environment, input and folder, and collects its
 * output, status and peak memory. The constructor forks and feeds the input; wait and
 * wait_for_output then poll, pulling output through take_output on each pass so that a full pipe
 * does not stall the child. A negative status_ means the child has not been reaped, and signals
 * are sent only in that state. A separate helper forks without exec to run a function under a file
 * size limit.
 */
#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

const Environment HEADLESS = {"SDL_VIDEODRIVER=dummy"};
// Inherited display settings are dropped for every child, so an empty list is enough to leave it
// with none.
const Environment NO_DISPLAY = {};

namespace {

using Clock = std::chrono::steady_clock;

bool picks_display(const std::string& entry) {
    return entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_") || entry.starts_with("SDL_") ||
           entry.starts_with("XDG_SESSION_TYPE=");
}

std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

Environment child_environment(const Environment& asked) {
    Environment environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string e = *entry;
        auto same_name = [&](const std::string& a) { return name_of(a) == name_of(e); };
        // An inherited entry gives way to an asked one of the same name, so the child never sees
        // both values.
        bool replaced = std::any_of(asked.begin(), asked.end(), same_name);
        if (!picks_display(e) && !replaced) environment.push_back(e);
    }
    environment.insert(environment.end(), asked.begin(), asked.end());
    return environment;
}

// The pointers borrow the strings' own buffers, so the strings must outlive the list and stay
// unchanged. The closing null marks the end for exec.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> list;
    for (std::string& s : strings) list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

// What fits into the pipe now; the rest is written once the child reads.
size_t write_now(int fd, const std::string& bytes) {
    // Nobody reads the pipe before the fork, so a blocking write of a long input would hang here.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    ssize_t written = bytes.empty() ? 0 : write(fd, bytes.data(), bytes.size());
    fcntl(fd, F_SETFL, 0);
    return written > 0 ? static_cast<size_t>(written) : 0;
}

int status_of(int wait_status) {
    // Death by a signal is told apart by adding 128: SIGKILL, number 9, gives 137.
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace

Child::Child(const Launch& launch) {
    // A child that ends before it reads its input must not end the test.
    signal(SIGPIPE, SIG_IGN);
    // Everything the child needs is made before it is forked.
    std::vector<std::string> command = launch.command;
    std::vector<std::string> environment = child_environment(launch.environment);
    std::vector<char*> argv = pointers(command), envp = pointers(environment);
    int input[2] = {-1, -1}, output[2] = {-1, -1};
    bool piped = launch.input_stays_open || !launch.input.empty();
    // Without input the child reads /dev/null and meets the end of its input at once.
    if (piped ? pipe2(input, O_CLOEXEC) != 0 : (input[0] = open("/dev/null", O_RDONLY | O_CLOEXEC)) < 0) return;
    if (command.empty() || pipe2(output, O_CLOEXEC) != 0) {
        for (int fd : input)
            if (fd >= 0) close(fd);
        return;
    }
    size_t written = piped ? write_now(input[1], launch.input) : 0;

    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that dies takes its child along
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent id reveals that.
        if (getppid() != parent) _exit(126);
        dup2(input[0], 0);
        dup2(output[1], 1);
        dup2(output[1], 2);
        close_range(3, ~0U, 0);
        // Signals the test ignores or blocks would stay so across exec.
        for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0) _exit(126);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // Parent and child both set the group, so it exists whichever of them runs first.
    setpgid(pid_, pid_);
    close(input[0]);
    // While the parent kept this write end open, reading the output would never reach its end.
    close(output[1]);
    from_child_ = output[0];
    input_ = input[1];
    if (pid_ < 0) return;
    if (written < launch.input.size()) send_input(launch.input.substr(written));
    if (!launch.input_stays_open) close_input();
}

Child::~Child() {
    if (pid_ > 0 && status_ < 0) {
        killpg(pid_, SIGTERM);
        // A negative result means the child outlived the five seconds after SIGTERM, so the whole
        // group is killed.
        if (wait(5) < 0) {
            killpg(pid_, SIGKILL);
            wait(5);
        }
    }
    close_input();
    if (from_child_ >= 0) close(from_child_);
}

bool Child::send_input(const std::string& bytes) {
    // With SIGPIPE ignored, writing to a child that is gone fails here and returns false.
    return input_ >= 0 && write(input_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void Child::close_input() {
    if (input_ >= 0) close(input_);
    input_ = -1;
}

bool Child::send_signal(int number) { return pid_ > 0 && status_ < 0 && kill(pid_, number) == 0; }

int Child::wait(double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (pid_ > 0 && status_ < 0) {
        siginfo_t ended{};
        // WNOWAIT only looks and leaves the child unreaped. With WNOHANG the call also succeeds
        // when nothing has ended, and si_pid then stays 0.
        if (waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid_) {
            // The group is named by the child's process id, which stays the child's until it is
            // reaped: what the child left running is ended first.
            killpg(pid_, SIGKILL);
            int wait_status = 0;
            rusage usage{};
            wait4(pid_, &wait_status, 0, &usage);
            peak_kib_ = usage.ru_maxrss;
            status_ = status_of(wait_status);
            exited_ = WIFEXITED(wait_status);
            // Output still in the pipe is drained to its end. The time limit covers a process that
            // left the group and keeps the pipe open.
            for (auto give_up = Clock::now() + std::chrono::seconds(5); from_child_ >= 0 && Clock::now() < give_up;)
                take_output(100);
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) break;
        // Short slices of at most 20 ms let the loop notice an exit soon, even when no output
        // arrives.
        take_output(static_cast<int>(std::min<long>(left, 20)));
    }
    return status_;
}

bool Child::wait_for_output(const std::string& text, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    // The search covers all output so far, so text that came earlier or was split across two reads
    // is found too.
    while (output_.find(text) == std::string::npos) {
        if (from_child_ < 0 || Clock::now() >= until) return false;
        take_output(20);
    }
    return true;
}

void Child::take_output(int timeout_ms) {
    if (from_child_ < 0) {
        // Once the output is closed there is nothing to poll, and the sleep keeps wait from
        // spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
        return;
    }
    pollfd ready{from_child_, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) != 1) return;
    char buffer[4096];
    ssize_t got = read(from_child_, buffer, sizeof buffer);
    if (got > 0) {
        output_.append(buffer, static_cast<size_t>(got));
    } else {
        close(from_child_);
        from_child_ = -1;
    }
}

CommandResult run(const Launch& launch) {
    Child child(launch);
    // On a timeout the status is negative, and the child is ended by its destructor on return.
    int status = child.wait(launch.timeout);
    return {status, child.output(), child.peak_kib()};
}

std::vector<std::string> shell(const std::string& script) { return {"/bin/sh", "-c", script}; }

bool have_program(const std::string& name) { return run({.command = shell("command -v '" + name + "'")}).status == 0; }

std::string with_file_size_limit(unsigned long limit, const std::function<std::string()>& work) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        // Ignoring this signal makes a write past the limit fail with an error instead of killing
        // the process. The limit itself ends with the fork.
        signal(SIGXFSZ, SIG_IGN);
        rlimit size{limit, limit};
        setrlimit(RLIMIT_FSIZE, &size);
        std::string report = work();
        ssize_t written = write(pipe_ends[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(pipe_ends[1]);
    std::string report;
    char piece[256];
    // The report is read before waitpid, since a long one could fill the pipe and keep the child
    // from exiting.
    for (ssize_t n; (n = read(pipe_ends[0], piece, sizeof piece)) > 0;) report.append(piece, static_cast<size_t>(n));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? report : "child failed";
}
