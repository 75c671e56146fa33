#include "apps/flimake/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double TIMER_HZ = 1193182;            // the interval timer's input clock
constexpr double PERIODS_PER_SPEED = 65 * 256;  // 65 clock units of 256 timer periods each
constexpr uint16_t FASTEST_SPEED = 1;           // speed 0 means no wait at all, not a rate
constexpr uint16_t SLOWEST_SPEED = UINT16_MAX;

char problem[80];

// The value of `--name VALUE` or `--name=VALUE` at argv[*at], moving *at past it; null when
// argv[*at] is not that option. *missing is set when the option is there without a value.
const char* option_value(const char* name, int argc, char* const* argv, int* at, bool* missing) {
    const char* argument = argv[*at];
    size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) != 0) return nullptr;
    if (argument[length] == '=') return argument + length + 1;
    if (argument[length] != '\0') return nullptr;
    if (*at + 1 >= argc) {
        *missing = true;
        return nullptr;
    }
    return argv[++*at];
}

bool parse_speed(const char* text, uint16_t* speed) {
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value > SLOWEST_SPEED) return false;
    *speed = static_cast<uint16_t>(value);
    return true;
}

bool parse_fps(const char* text, uint16_t* speed) {
    char* end = nullptr;
    double fps = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(fps > 0) || !std::isfinite(fps)) return false;
    *speed = speed_for_fps(fps);
    return *speed != 0;
}

}  // namespace

uint16_t speed_for_fps(double fps) {
    double speed = std::round(TIMER_HZ / (PERIODS_PER_SPEED * fps));
    if (speed > SLOWEST_SPEED) return 0;
    return speed < FASTEST_SPEED ? FASTEST_SPEED : static_cast<uint16_t>(speed);
}

const char* parse_options(int argc, char* const* argv, Options* options) {
    *options = Options{DEFAULT_SPEED, false, false, nullptr, nullptr, 0};
    bool speed_given = false;
    int at = 1;
    for (; at < argc && argv[at][0] == '-' && argv[at][1] == '-'; ++at) {
        bool missing = false;
        const char* value = nullptr;
        if (std::strcmp(argv[at], "--") == 0) {
            ++at;
            break;
        }
        if (std::strcmp(argv[at], "--help") == 0) {
            options->help = true;
            return nullptr;
        }
        if (std::strcmp(argv[at], "--dither") == 0) {
            options->dither = true;
        } else if ((value = option_value("--speed", argc, argv, &at, &missing))) {
            if (speed_given) return "give one of --speed and --fps, once";
            if (!parse_speed(value, &options->speed)) return "--speed takes a whole number from 0 to 65535";
            speed_given = true;
        } else if ((value = option_value("--fps", argc, argv, &at, &missing))) {
            if (speed_given) return "give one of --speed and --fps, once";
            if (!parse_fps(value, &options->speed)) return "--fps takes a number of frames a second, 0.0011 or more";
            speed_given = true;
        } else {
            std::snprintf(problem, sizeof problem, missing ? "%s needs a value" : "%s: unknown option", argv[at]);
            return problem;
        }
    }
    if (argc - at < 2) return "an output file and at least one frame are needed";
    options->output = argv[at];
    options->frames = argv + at + 1;
    options->frame_count = argc - at - 1;
    return nullptr;
}
