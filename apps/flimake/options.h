// flimake's command line: flimake [--speed N | --fps F] [--dither] OUT.FLI FRAME.png...
#pragma once
#include <cstdint>

struct Options {
    uint16_t speed;  // the file's own units of 65 clock units
    bool dither;
    bool help;
    const char* output;
    char* const* frames;
    int frame_count;
};

constexpr uint16_t DEFAULT_SPEED = 5;
constexpr const char* USAGE = "usage: flimake [--speed N | --fps F] [--dither] OUT.FLI FRAME.png...";

// Null when the command line is good, otherwise what is wrong with it.
const char* parse_options(int argc, char* const* argv, Options* options);
// The speed whose frame interval is nearest to 1/fps seconds, at least 1; 0 when even the
// slowest speed is too fast.
uint16_t speed_for_fps(double fps);
