/*
 * Runs programs for tests and looks at what they leave behind. Shell commands go through
 * run_command, which waits and collects output, while start_headless returns at once with a
 * process the caller must wait for. XDisplay starts a server and keeps it only if it answers a
 * client; screenshots and keys then go through command-line tools that are given its name. A
 * screenshot comes back as an Image, in which lit_box finds the picture.
 */
#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

TempFolder::TempFolder() {
    char name[] = "/tmp/fli_test_XXXXXX";
    // When no folder can be made, path stays empty and the destructor has nothing to remove.
    if (mkdtemp(name)) path = name;
}

TempFolder::~TempFolder() {
    // Write permission comes back first, since files cannot be removed from a folder that a test
    // made read-only.
    if (!path.empty()) run_command("chmod -R u+w '" + path + "'; rm -rf '" + path + "'");
}

CommandResult run_command(const std::string& command) {
    CommandResult result{-1, ""};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    int status = pclose(pipe);
    // A shell ended by signal 15 gives 143, as shells themselves report it. The -1 set above
    // remains only when the pipe could not be opened.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

bool have_program(const char* name) {
    return run_command(std::string("command -v ") + name + " >/dev/null").status == 0;
}

int start_headless(const std::string& program, const std::vector<std::string>& arguments) {
    pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so the test's own environment stays as it was.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        freopen("/dev/null", "r", stdin);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied
        // from the test process, which exit would run and flush a second time.
        _exit(127);
    }
    return pid;
}

int open_pipe_for_writing(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        // Without O_NONBLOCK this open would block until a reader came, and the limit of 500 tries
        // 10 ms apart would mean nothing.
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);  // fails until a reader has opened it
        if (fd >= 0) {
            // Clears O_NONBLOCK, so that a write to a full pipe waits for the reader instead of
            // failing.
            fcntl(fd, F_SETFL, 0);
            return fd;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

uintmax_t size_or_zero(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<uintmax_t>(status.st_size) : 0;
}

std::string unfinished_file(const std::string& output) {
    std::filesystem::path name(output);
    std::string start = name.filename().string() + ".unfinished-";
    // With an error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(name.parent_path(), error))
        if (entry.path().filename().string().rfind(start, 0) == 0) return entry.path().string();
    return "";
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t Image::at(int x, int y) const {
    // Rows follow each other without padding, three bytes a pixel: in a picture 320 wide, x 2 and
    // y 1 give (320 + 2) * 3 = 966. The coordinates are not checked.
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
}

// An entirely black image leaves the box at its starting values, whose width and height are
// negative.
Box lit_box(const Image& image) {
    Box box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y) != 0) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// Xvfb chooses a free display number itself and writes it to a pipe once it accepts
// connections, so tests running at the same time never share a server.
XDisplay::XDisplay() {
    if (!have_program("Xvfb")) return;
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        freopen("/dev/null", "w", stderr);
        std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-br", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy closed, a server that dies early ends the pipe and the poll returns
    // at once, not after its 10 seconds.
    close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char number[16] = {};
    // One byte of the zeroed buffer is held back, so the text is terminated for atoi.
    ssize_t got = poll(&wait, 1, 10000) == 1 ? read(ready[0], number, sizeof number - 1) : -1;
    close(ready[0]);
    if (got > 0 && number[0] >= '0' && number[0] <= '9') {
        char name[16];
        std::snprintf(name, sizeof name, ":%d", std::atoi(number));
        name_ = name;
        // Ready means a client is served: ask for something until the server answers.
        for (int i = 0; i < 100; ++i) {
            if (run_command("DISPLAY=" + name_ + " xdotool getdisplaygeometry >/dev/null").status == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    // The process has been reaped and its number may be reused, so the destructor must not signal
    // it; running() turns false too.
    pid_ = -1;
}

XDisplay::~XDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

bool XDisplay::screenshot(Image* image) const {
    char name[] = "/tmp/screenshot_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return false;
    close(fd);
    std::string file = name;
    // The ppm: prefix sets the format, as the temporary name has no extension to tell it by.
    bool taken = run_command("import -display " + name_ + " -window root -depth 8 ppm:" + file).status == 0;
    std::string data = taken ? read_file(file) : "";
    unlink(file.c_str());
    std::istringstream in(data);
    std::string magic;
    int max = 0;
    in >> magic >> image->width >> image->height >> max;
    if (magic != "P6" || max != 255) return false;
    // Exactly one whitespace byte parts the header from the pixels. Skipping more would swallow
    // pixel bytes that happen to equal a space or a newline.
    in.get();
    image->rgb.resize(static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 3);
    in.read(reinterpret_cast<char*>(image->rgb.data()), static_cast<std::streamsize>(image->rgb.size()));
    return static_cast<size_t>(in.gcount()) == image->rgb.size();
}

bool XDisplay::has_window(const std::string& title) const {
    // The title is used as a regular expression anchored at both ends, within single quotes, so
    // its special characters act as a pattern.
    return run_command("DISPLAY=" + name_ + " xdotool search --onlyvisible --name '^" + title + "$'").status == 0;
}

bool XDisplay::send_key(const std::string& title, const std::string& key) const {
    // %1 is the first window the search found, and --sync holds the key back until that window has
    // the focus.
    std::string find = "DISPLAY=" + name_ + " xdotool search --onlyvisible --name '^" + title + "$'";
    return run_command(find + " windowfocus --sync %1 && DISPLAY=" + name_ + " xdotool key " + key).status == 0;
}
