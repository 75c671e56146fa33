#include "apps/flimake/make_fli.h"

#include <cstdarg>
#include <cstdio>

#include "apps/flimake/palette.h"
#include "apps/flimake/png_frame.h"
#include "apps/flimake/progress.h"
#include "fli/screen.h"
#include "fliwrite/output.h"
#include "fliwrite/writer.h"

namespace {

PngFrame frame;
ColourCounts counts;
Palette palette;

struct Making {
    const Options* options;
    Failure* failure;
    Progress progress;
    FliHeader header;
    Output output;
    Screen* screens[2];  // the picture being written and the one before it
};

[[gnu::format(printf, 3, 4)]] bool fail(Making* m, const char* file, const char* format, ...) {
    m->failure->file = file;
    va_list values;
    va_start(values, format);
    std::vsnprintf(m->failure->text, sizeof m->failure->text, format, values);
    va_end(values);
    return false;
}

bool fail_writing(Making* m, FliError code) {
    return fail(m, m->options->output, "%s", fli_error_text(code));
}

bool read_frame(Making* m, const char* path, PngPixels pixels) {
    switch (read_png_frame(path, &frame, pixels)) {
    case PNG_READ: return true;
    case PNG_MISSING: return fail(m, path, "%s", fli_error_text(FLI_ERR_NOT_FOUND));
    case PNG_NOT_PNG: return fail(m, path, "Not a PNG file");
    case PNG_WRONG_SIZE: return fail(m, path, "%ux%u pixels, not 320x200", frame.width, frame.height);
    case PNG_DAMAGED: return fail(m, path, "Damaged PNG file (%s)", frame.problem);
    }
    return false;
}

// The first pass: every frame is there and of the right size, and the colours of the
// truecolour ones are counted for their shared palette.
bool survey_frames(Making* m) {
    const Options* o = m->options;
    progress_start(&m->progress, "colours", o->frame_count);
    for (int i = 0; i < o->frame_count; ++i) {
        if (!read_frame(m, o->frames[i], PNG_TRUECOLOUR_PIXELS)) return false;
        if (!frame.paletted) count_colours(&counts, frame.rgb);
        progress_step(&m->progress, i + 1);
    }
    progress_end(&m->progress);
    if (counts.any && !choose_palette(&counts, &palette)) return fail_writing(m, FLI_ERR_NO_MEMORY);
    return true;
}

bool write_frames(Making* m, uint16_t handle) {
    const Options* o = m->options;
    progress_start(&m->progress, "frames", o->frame_count);
    for (int i = 0; i < o->frame_count; ++i) {
        Screen* current = m->screens[i & 1];
        if (!read_frame(m, o->frames[i], PNG_ALL_PIXELS)) return false;
        if (frame.paletted) {
            copy_bytes(frame.indices, current->pixels, FLI_PICTURE_BYTES);
            copy_bytes(frame.colour_map, current->colour_map, FLI_COLOUR_MAP_BYTES);
        } else if (counts.any) {
            map_to_palette(&palette, frame.rgb, current->pixels, o->dither);
            copy_bytes(palette.colour_map, current->colour_map, FLI_COLOUR_MAP_BYTES);
        } else {
            return fail(m, o->frames[i], "Changed while it was read");
        }
        FliError result = fli_next_frame(handle, &m->header, current, m->screens[(i + 1) & 1]);
        if (result < 0) return fail_writing(m, result);
        progress_step(&m->progress, i + 1);
    }
    progress_end(&m->progress);
    int last = (o->frame_count - 1) & 1;
    FliError result = fli_finish(handle, &m->header, m->screens[last], m->screens[last ^ 1]);
    return result >= 0 || fail_writing(m, result);
}

bool make(Making* m) {
    for (Screen*& screen : m->screens) {
        screen = screen_alloc_full();
        if (screen == nullptr) return fail_writing(m, FLI_ERR_NO_MEMORY);
    }
    FliError result = output_create(&m->output, m->options->output, &m->header, m->options->speed);
    if (result < 0) return fail_writing(m, result);
    if (!survey_frames(m) || !write_frames(m, m->output.handle)) return false;
    result = output_finish(&m->output);
    return result >= 0 || fail_writing(m, result);
}

}  // namespace

bool make_fli(const Options* options, Failure* failure) {
    Making m{options, failure, {}, {}, {}, {nullptr, nullptr}};
    bool made = make(&m);
    if (!made) {
        progress_end(&m.progress);
        output_abandon(&m.output);
    }
    for (Screen* screen : m.screens) screen_free(screen);
    return made;
}
