// flimake: makes an FLI animation from PNG frames of 320x200 pixels. Paletted frames keep
// their palettes; truecolour frames share one palette chosen for the whole animation.
#include <cstdio>

#include "apps/flimake/make_animation.h"
#include "apps/flimake/options.h"
#include "fli/file.h"
#include "fli/format.h"
#include "fliwrite/output.h"
#include "pc/power.h"
#include "services/dos.h"

namespace {

constexpr int EXIT_MADE = 0;
constexpr int EXIT_MESSAGE = 1;
constexpr int EXIT_USAGE = 2;
constexpr int MOST_FRAMES = INT16_MAX;  // either header counts frames in a signed 16-bit number
constexpr uint8_t READ_ONLY = 0;

int say(const char* file, const char* text) {
    std::fprintf(stderr, "%s: %s\n", file, text);
    return EXIT_MESSAGE;
}

// An existing file is replaced only when it is an animation (FLI or FLC) or empty: anything
// else may be a frame, or something of the user's, named first by mistake. Folders and
// devices are the output's to refuse.
const char* why_not_replaced(const char* path) {
    uint16_t attributes;
    if (!get_attributes(path, &attributes) || (attributes & (ATTRIBUTE_FOLDER | ATTRIBUTE_DEVICE))) return nullptr;
    uint16_t handle = file_open(path, READ_ONLY);
    if (handle == 0) return "Can't be read, so it is not replaced";
    uint8_t header[FLI_HEADER_BYTES];
    int32_t got = file_transfer(handle, header, FLI_HEADER_BYTES, FILE_READ);
    file_close(handle);
    uint16_t magic = got == FLI_HEADER_BYTES ? read_u16(header + 4) : 0;
    if (got == 0 || magic == FLI_MAGIC || magic == FLC_MAGIC) return nullptr;
    return "Not an FLI or FLC animation, so it is not replaced";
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
    if (options.version) {
        std::printf("flimake %s\n", FLIMAKE_VERSION);
        return EXIT_MADE;
    }
    if (problem) {
        std::fprintf(stderr, "flimake: %s\n%s\n", problem, USAGE);
        return EXIT_USAGE;
    }
    if (!has_animation_name(options.output)) {
        std::fprintf(stderr,
                     "flimake: %s: the output's name must end in .fli or .flc (the first name is the output)\n",
                     options.output);
        return EXIT_USAGE;
    }
    if (options.frame_count > MOST_FRAMES) {
        char text[80];
        std::snprintf(text, sizeof text, "%d frames, more than an animation holds (%d)", options.frame_count,
                      MOST_FRAMES);
        return say(options.output, text);
    }
    for (int i = 0; i < options.frame_count; ++i) {
        // The output replaces its file, and a frame must not be gone before it is read.
        if (same_file(options.output, options.frames[i])) return say(options.output, "Is one of the frames");
    }
    if (const char* why = why_not_replaced(options.output)) return say(options.output, why);
    Failure failure;
    if (!make_animation(&options, &failure)) return say(failure.file, failure.text);
    return EXIT_MADE;
}
