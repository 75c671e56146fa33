// A program of someone else's that links the library: it reads an FLI, plays it on the display
// (keys tested as a player does) and checks that its own signal dispositions, terminal and
// standard input are as it left them.
//   library_user FILE.FLI   prints "signals kept", "terminal kept" (when standard input is a
//                           terminal) and "input: " with what standard input held after
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fli/play.h"
#include "fli/read.h"
#include "services/bios.h"

namespace {
constexpr int SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCONT, SIGTSTP, SIGPIPE, SIGXFSZ, SIGTTIN, SIGTTOU};

void own_handler(int) {}

bool same(const struct sigaction& a, const struct sigaction& b) {
    return a.sa_handler == b.sa_handler && a.sa_flags == b.sa_flags;
}

int16_t three_frames(int16_t frames_shown, int16_t, int16_t) {
    peek_key();
    return frames_shown < 3 ? 1 : 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    struct sigaction mine{};
    mine.sa_handler = own_handler;
    sigaction(SIGINT, &mine, nullptr);
    struct sigaction before[std::size(SIGNALS)];
    for (size_t i = 0; i < std::size(SIGNALS); ++i) sigaction(SIGNALS[i], nullptr, &before[i]);
    bool at_terminal = isatty(0);
    termios terminal_before{};
    if (at_terminal) tcgetattr(0, &terminal_before);

    FliHeader header;
    FliError handle = fli_open(argv[1], &header);
    if (handle < 0) {
        std::printf("%s\n", fli_error_text(handle));
        return 1;
    }
    Screen* screen = screen_alloc_full();
    FliError result = fli_read_frame(static_cast<uint16_t>(handle), screen, 0);
    file_close(static_cast<uint16_t>(handle));
    screen_free(screen);
    uint16_t mode = get_video_mode();
    set_video_mode(VIDEO_MODE_320X200X256);
    if (result >= 0) result = fli_play(argv[1], 1, three_frames);
    set_video_mode(static_cast<uint8_t>(mode));
    if (result < 0) std::printf("%s\n", fli_error_text(result));

    bool kept = true;
    for (size_t i = 0; i < std::size(SIGNALS); ++i) {
        struct sigaction now;
        sigaction(SIGNALS[i], nullptr, &now);
        if (!same(now, before[i])) {
            std::printf("signal %d changed\n", SIGNALS[i]);
            kept = false;
        }
    }
    if (kept) std::printf("signals kept\n");
    if (at_terminal) {
        termios terminal_after{};
        tcgetattr(0, &terminal_after);
        bool same_terminal = terminal_after.c_lflag == terminal_before.c_lflag &&
                             std::memcmp(terminal_after.c_cc, terminal_before.c_cc, sizeof terminal_after.c_cc) == 0;
        std::printf("terminal %s\n", same_terminal ? "kept" : "changed");
    } else {
        std::string input;
        char c;
        while (read(0, &c, 1) == 1) input += c;
        std::printf("input: %s\n", input.c_str());
    }
    return 0;
}
