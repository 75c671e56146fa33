#include "apps/quillop/convert.h"

#include "fli/read.h"
#include "fliwrite/writer.h"
#include "pc/power.h"

namespace {

constexpr uint16_t NOT_OPEN = 0;

struct Conversion {
    Screen* previous;  // the output picture before the one being written
    uint16_t input;
    uint16_t output;
    bool output_made;  // also when the create failed after making the file
    FliHeader input_header;
    FliHeader output_header;
};

// What a stop of the machine in the middle of the conversion must remove: an output that
// is not finished looks like an animation but does not play.
struct Unfinished {
    const char* path;
    uint16_t handle;
};
Unfinished unfinished;

void remove_unfinished_output() {
    if (unfinished.handle != NOT_OPEN) file_close(unfinished.handle);
    file_delete(unfinished.path);
}

FliError convert(Conversion* c, const char* input_path, const char* output_path) {
    c->previous = screen_alloc_full();
    if (c->previous == nullptr) return FLI_ERR_NO_MEMORY;
    FliError result = fli_open(input_path, &c->input_header);
    if (result < 0) return result;
    c->input = static_cast<uint16_t>(result);

    // Armed before the create: a stop inside it may come once the file exists.
    unfinished = Unfinished{output_path, NOT_OPEN};
    set_stop_action(remove_unfinished_output);
    result = fli_create(output_path, &c->output_header, c->input_header.speed);
    c->output_made = result >= 0 || result == FLI_ERR_WRITE;
    if (result < 0) return result;
    c->output = static_cast<uint16_t>(result);
    unfinished.handle = c->output;

    for (int16_t frame = 0; frame < c->input_header.frame_count; ++frame) {
        screen_copy(&display_screen, c->previous);
        result = fli_display_frame(c->input);
        if (result < 0) return result;
        blank_even_rows(&display_screen);
        result = fli_next_frame(c->output, &c->output_header, &display_screen, c->previous);
        if (result < 0) return result;
    }
    result = fli_finish(c->output, &c->output_header, &display_screen, c->previous);
    if (result >= 0) set_stop_action(nullptr);
    return result;
}

}  // namespace

void blank_even_rows(Screen* screen) {
    for (uint16_t row = 0; row < screen->height; row = static_cast<uint16_t>(row + 2))
        zero_bytes(screen->pixels + static_cast<uint32_t>(row) * screen->bytes_per_row,
                   screen->bytes_per_row);
}

FliError convert_file(const char* input_path, const char* output_path) {
    Conversion c{};
    FliError result = convert(&c, input_path, output_path);
    if (c.input != NOT_OPEN) file_close(c.input);
    if (c.output != NOT_OPEN) file_close(c.output);
    unfinished.handle = NOT_OPEN;
    screen_free(c.previous);
    if (result < 0 && c.output_made) file_delete(output_path);
    set_stop_action(nullptr);
    return result;
}
