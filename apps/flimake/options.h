// flimake's command line: flimake [--speed N | --fps F] [--dither] OUT.FLI FRAME.png...
#pragma once
#include <cstdint>

struct Options {
    uint16_t speed;  // the file's own units of 65 clock units
    double fps;      // as asked for with --fps, 0 when not
    bool dither;
    bool help, version;
    const char* output;
    char* const* frames;
    int frame_count;
};

constexpr uint16_t DEFAULT_SPEED = 5;
constexpr const char* USAGE = "usage: flimake [--speed N | --fps F] [--dither] OUT.FLI FRAME.png...";

// Null when the command line is good, otherwise what is wrong with it. Options may come
// anywhere before "--"; the names are gathered at the front of argv, in their order.
const char* parse_options(int argc, char** argv, Options* options);
// Whether the name ends in ".fli", in any letter case.
bool has_fli_name(const char* path);
// The speed whose frame interval is nearest to 1/fps seconds, at least 1; 0 when even the
// slowest speed is too fast.
uint16_t speed_for_fps(double fps);
double fps_of_speed(uint16_t speed);
// Whether a rate of `fps` is kept at `speed` to a thousandth.
bool keeps_rate(uint16_t speed, double fps);
