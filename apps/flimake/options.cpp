/*
 * Turns the command line into an Options, and later into the time each frame is shown, in the
 * units of an FLI or an FLC. Options are checked as they are met, but a rate is converted only
 * once the caller says which kind of file it is for. Complaints, and the note on an inexact rate,
 * come back as text, with null for nothing to say. Messages that carry details share one static
 * buffer, so the next one overwrites the last.
 */
#include "apps/flimake/options.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double TIMER_HZ = 1193182;            // the interval timer's input clock
constexpr double PERIODS_PER_SPEED = 65 * 256;  // 65 clock units of 256 timer periods each
constexpr uint16_t FASTEST_SPEED = 1;           // speed 0 means no wait at all, not a rate
constexpr uint16_t SLOWEST_SPEED = UINT16_MAX;
constexpr uint32_t FASTEST_MILLISECONDS = 1;

char problem[160];

// The speed whose frame interval is nearest to 1/fps seconds, at least 1; 0 when even the
// slowest speed is too fast.
uint16_t speed_for_fps(double fps) {
    // 24 fps gives 2.99, so speed 3; 200 fps gives 0.36, which rounds to 0 and is raised to 1. The
    // upper limit is tested while still a double, as an out-of-range cast is undefined.
    double speed = std::round(TIMER_HZ / (PERIODS_PER_SPEED * fps));
    if (speed > SLOWEST_SPEED) return 0;
    return speed < FASTEST_SPEED ? FASTEST_SPEED : static_cast<uint16_t>(speed);
}

// --fps takes no rate below the slowest speed's, a frame in 909 s: the milliseconds fit.
uint32_t milliseconds_for_fps(double fps) {
    double milliseconds = std::round(1000 / fps);
    return milliseconds < FASTEST_MILLISECONDS ? FASTEST_MILLISECONDS : static_cast<uint32_t>(milliseconds);
}

// The inverse of the two conversions above; time must not be 0, which they never return.
double rate_of(uint32_t time, bool flc) { return flc ? 1000.0 / time : TIMER_HZ / (PERIODS_PER_SPEED * time); }

bool has_ending(const char* path, const char* ending) {
    size_t length = std::strlen(path);
    if (length < 4) return false;
    const char* end = path + length - 4;
    // Only the path's letters are lowered, so `ending` must be four characters in lower case.
    for (int i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(end[i])) != ending[i]) return false;
    return true;
}

// The value of `--name VALUE` or `--name=VALUE` at argv[*at], moving *at past it; null when
// argv[*at] is not that option. *missing is set when the option is there without a value.
const char* option_value(const char* name, int argc, char* const* argv, int* at, bool* missing) {
    const char* argument = argv[*at];
    size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) != 0) return nullptr;
    if (argument[length] == '=') return argument + length + 1;
    // A longer word such as --speedy is not this option and ends up reported as unknown.
    if (argument[length] != '\0') return nullptr;
    if (*at + 1 >= argc) {
        *missing = true;
        return nullptr;
    }
    // The next argument is taken whatever it looks like, so "--fps -3" fails as a bad rate, not as
    // an unknown option.
    return argv[++*at];
}

bool parse_speed(const char* text, uint16_t* speed) {
    // strtoul would accept leading spaces and a sign, and wraps negative numbers round.
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    // A number too long for strtoul comes back as ULONG_MAX, so the range test refuses it too.
    if (*end != '\0' || value > SLOWEST_SPEED) return false;
    *speed = static_cast<uint16_t>(value);
    return true;
}

bool parse_fps(const char* text, double* fps) {
    char* end = nullptr;
    *fps = std::strtod(text, &end);
    // Written as !(x > 0) so that NaN is refused as well.
    if (end == text || *end != '\0' || !(*fps > 0) || !std::isfinite(*fps)) return false;
    // The FLI limit holds with --flc too: 0.001 fps would need speed 71706 and is refused.
    return speed_for_fps(*fps) != 0;
}

// One option at argv[*at]: null when it is good, else what is wrong with it.
const char* parse_option(int argc, char** argv, int* at, Options* options) {
    const char* argument = argv[*at];
    bool missing = false;
    const char* value = nullptr;
    if (std::strcmp(argument, "--help") == 0) {
        options->help = true;
    } else if (std::strcmp(argument, "--version") == 0) {
        options->version = true;
    } else if (std::strcmp(argument, "--dither") == 0) {
        options->dither = true;
    } else if (std::strcmp(argument, "--flc") == 0) {
        options->flc = true;
    } else if ((value = option_value("--speed", argc, argv, at, &missing))) {
        // Speed 0 is valid and so needs its own flag; an accepted rate is above 0 and marks
        // itself.
        if (options->speed_given || options->fps > 0) return "give one of --speed and --fps, once";
        if (!parse_speed(value, &options->speed)) return "--speed takes a whole number from 0 to 65535";
        options->speed_given = true;
    } else if ((value = option_value("--fps", argc, argv, at, &missing))) {
        if (options->speed_given || options->fps > 0) return "give one of --speed and --fps, once";
        if (!parse_fps(value, &options->fps)) return "--fps takes a number of frames a second, 0.0011 or more";
    } else if (missing) {
        std::snprintf(problem, sizeof problem, "%s needs a value", argument);
        return problem;
    } else {
        std::snprintf(problem, sizeof problem, "%s: unknown option (a name that begins with - goes after --)",
                      argument);
        return problem;
    }
    return nullptr;
}

}  // namespace

bool has_animation_name(const char* path) { return has_ending(path, ".fli") || has_flc_name(path); }

bool has_flc_name(const char* path) { return has_ending(path, ".flc"); }

uint32_t frame_time(const Options* options, bool flc) {
    if (options->speed_given) return options->speed;
    if (options->fps > 0) return flc ? milliseconds_for_fps(options->fps) : speed_for_fps(options->fps);
    return flc ? DEFAULT_MILLISECONDS : DEFAULT_SPEED;
}

const char* rate_not_kept(const Options* options, bool flc) {
    if (!(options->fps > 0)) return nullptr;
    uint32_t time = frame_time(options, flc);
    double rate = rate_of(time, flc);
    // 24 fps in an FLI becomes speed 3, or 23.9 fps, and is reported; 25 fps in an FLC is exactly
    // 40 ms and is not.
    if (std::fabs(rate - options->fps) <= options->fps / 1000) return nullptr;
    if (flc)
        std::snprintf(problem, sizeof problem, "--fps %g cannot be kept exactly; %.4g frames a second (%u ms) is used",
                      options->fps, rate, time);
    else
        std::snprintf(problem, sizeof problem,
                      "--fps %g cannot be kept exactly; %.4g frames a second (speed %u) is used", options->fps, rate,
                      time);
    return problem;
}

const char* parse_options(int argc, char** argv, Options* options) {
    *options = Options{false, 0, 0, false, false, false, false, nullptr, nullptr, 0};
    bool options_ended = false;
    int names = 1;
    for (int at = 1; at < argc; ++at) {
        if (options_ended || argv[at][0] != '-') {
            // `names` never passes `at`, so gathering the names in place overwrites no argument
            // still to be read.
            argv[names++] = argv[at];
        } else if (std::strcmp(argv[at], "--") == 0) {
            options_ended = true;
        } else if (const char* wrong = parse_option(argc, argv, &at, options)) {
            return wrong;
        } else if (options->help || options->version) {
            // Returns before names are counted, so --help needs none; `output` and `frames` stay
            // null.
            return nullptr;
        }
    }
    // Counting starts at 1, past the program's name, so 3 means an output and one frame.
    if (names < 3) return "an output file and at least one frame are needed";
    options->output = argv[1];
    // Points into argv itself, which must outlive the options.
    options->frames = argv + 2;
    options->frame_count = names - 2;
    return nullptr;
}
