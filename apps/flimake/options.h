// flimake's command line: flimake [--speed N | --fps F] [--dither] [--flc] OUT.FLI FRAME.png...
#pragma once
#include <cstdint>

struct Options {
    bool speed_given;
    uint16_t speed;  // as --speed gives it, in the file's own units: an FLI's, or an FLC's milliseconds
    double fps;      // as asked for with --fps, 0 when not
    bool dither, flc;
    bool help, version;
    const char* output;
    char* const* frames;
    int frame_count;
};

// Without --speed or --fps, a frame lasts about 70 ms in either kind of file.
constexpr uint16_t DEFAULT_SPEED = 5;
constexpr uint32_t DEFAULT_MILLISECONDS = 70;
constexpr const char* USAGE = "usage: flimake [--speed N | --fps F] [--dither] [--flc] OUT.FLI FRAME.png...";

// Null when the command line is good, otherwise what is wrong with it. Options may come
// anywhere before "--"; the names are gathered at the front of argv, in their order.
const char* parse_options(int argc, char** argv, Options* options);
// Whether the name ends in ".fli" or ".flc", in any letter case; and in ".flc".
bool has_animation_name(const char* path);
bool has_flc_name(const char* path);
// The header's speed for an FLI or an FLC: --speed as given, the one whose frame interval is
// nearest to 1/fps seconds (at least 1), or the default.
uint32_t frame_time(const Options* options, bool flc);
// Null when --fps is not given or its rate is kept to a thousandth; otherwise a line that
// says the rate used.
const char* rate_not_kept(const Options* options, bool flc);
