// A small program that uses the PC the way the tools do, for tests of the real window and
// of keys on standard input.
//   pc_probe keys N   sets mode 13h, prints the codes of N keys, sets mode 3
//   pc_probe show     sets mode 13h, draws red and green halves with a blue square at the
//                     top left, waits for a key, sets mode 3 and stays two seconds
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "pc/ports.h"
#include "pc/power.h"
#include "pc/segments.h"
#include "services/bios.h"

namespace {
void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void set_dac(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    port_out(0x3C8, index);
    port_out(0x3C9, red);
    port_out(0x3C9, green);
    port_out(0x3C9, blue);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    take_console();
    set_video_mode(VIDEO_MODE_320X200X256);
    if (get_video_mode() != 0x13) {
        std::printf("mode 13h did not take, mode %02X\n", get_video_mode());
        return 3;
    }
    if (std::strcmp(argv[1], "keys") == 0 && argc == 3) {
        for (int i = std::atoi(argv[2]); i > 0; --i) std::printf("%04X\n", read_key());
        set_video_mode(0x03);
        return 0;
    }
    if (std::strcmp(argv[1], "show") == 0) {
        uint8_t* video = static_cast<uint8_t*>(far_pointer(VIDEO_SEGMENT, 0));
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) video[y * 320 + x] = (x < 10 && y < 10) ? 3 : x < 160 ? 1 : 2;
        set_dac(1, 63, 0, 0);
        set_dac(2, 0, 63, 0);
        set_dac(3, 0, 0, 63);
        say("shown");
        std::printf("key %04X\n", read_key());
        set_video_mode(0x03);
        say("text mode");
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return 0;
    }
    return 2;
}
