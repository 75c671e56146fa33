#include "apps/quillop/convert.h"

#include "fli/read.h"
#include "fliwrite/output.h"
#include "fliwrite/writer.h"
#include "pc/power.h"

namespace {

constexpr uint16_t NOT_OPEN = 0;

struct Conversion {
    Screen* previous;  // the output picture before the one being written
    uint16_t input;
    uint16_t output;
    FliHeader input_header;
    FliHeader output_header;
};

// The output is written under a name of its own until it is complete; a stop of the machine
// in the middle of the conversion removes that file.
Output output;
uint16_t output_handle = NOT_OPEN;

void remove_unfinished_output() {
    if (output_handle != NOT_OPEN) file_close(output_handle);
    output_discard(&output);
}

FliError convert(Conversion* c, const char* input_path, const char* output_path) {
    c->previous = screen_alloc_full();
    if (c->previous == nullptr) return FLI_ERR_NO_MEMORY;
    FliError result = fli_open(input_path, &c->input_header);
    if (result < 0) return result;
    c->input = static_cast<uint16_t>(result);

    // Armed before the unfinished file is made: a stop may come as soon as it exists.
    set_stop_action(remove_unfinished_output);
    result = output_begin(&output, output_path);
    if (result < 0) return result;
    result = fli_create(output.unfinished_name, &c->output_header, c->input_header.speed);
    if (result < 0) return result;
    c->output = output_handle = static_cast<uint16_t>(result);

    for (int16_t frame = 0; frame < c->input_header.frame_count; ++frame) {
        screen_copy(&display_screen, c->previous);
        result = fli_display_frame(c->input);
        if (result < 0) return result;
        blank_even_rows(&display_screen);
        result = fli_next_frame(c->output, &c->output_header, &display_screen, c->previous);
        if (result < 0) return result;
    }
    return fli_finish(c->output, &c->output_header, &display_screen, c->previous);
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
    output_handle = NOT_OPEN;
    screen_free(c.previous);
    if (result >= 0) result = output_commit(&output);
    if (result < 0) output_discard(&output);  // the unfinished file, if it was made
    set_stop_action(nullptr);
    return result;
}
