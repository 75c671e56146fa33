// flimake: makes an FLI animation from PNG frames of 320x200 pixels. Paletted frames keep
// their palettes; truecolour frames share one palette chosen for the whole animation.
#include <cstdio>

#include "apps/flimake/make_fli.h"
#include "apps/flimake/options.h"
#include "fliwrite/output.h"
#include "pc/power.h"

namespace {

constexpr int EXIT_MADE = 0;
constexpr int EXIT_MESSAGE = 1;
constexpr int EXIT_USAGE = 2;
constexpr int MOST_FRAMES = INT16_MAX;  // the header counts frames in a signed 16-bit number

int say(const char* file, const char* text) {
    std::fprintf(stderr, "%s: %s\n", file, text);
    return EXIT_MESSAGE;
}

}  // namespace

int main(int argc, char** argv) {
    take_console();
    Options options;
    const char* problem = parse_options(argc, argv, &options);
    if (options.help) {
        std::printf("%s\n", USAGE);
        return EXIT_MADE;
    }
    if (problem) {
        std::fprintf(stderr, "flimake: %s\n%s\n", problem, USAGE);
        return EXIT_USAGE;
    }
    if (options.frame_count > MOST_FRAMES) {
        char text[80];
        std::snprintf(text, sizeof text, "%d frames, more than an FLI file holds (%d)", options.frame_count,
                      MOST_FRAMES);
        return say(options.output, text);
    }
    for (int i = 0; i < options.frame_count; ++i) {
        // The output replaces its file, and a frame must not be gone before it is read.
        if (same_file(options.output, options.frames[i])) return say(options.output, "Is one of the frames");
    }
    Failure failure;
    if (!make_fli(&options, &failure)) return say(failure.file, failure.text);
    return EXIT_MADE;
}
