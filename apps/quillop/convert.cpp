#include "apps/quillop/convert.h"

#include "fli/display.h"
#include "fli/read.h"
#include "fliwrite/output.h"
#include "fliwrite/writer.h"

namespace {

struct Conversion {
    Screen* previous;  // the output picture before the one being written
    uint16_t input;    // 0 until the input is open
    FliHeader input_header;
    FliHeader output_header;
    Output output;     // written under a name of its own until it is complete
};

// An FLC becomes an FLC of its size and milliseconds, shown while it is converted on the
// display set up for it; its pictures are held in a memory screen of that size.
FliError create_flc_output(Conversion* c, const char* output_path) {
    const FliHeader* in = &c->input_header;
    FliError result = fli_prepare_display(in);
    if (result < 0) return result;
    screen_free(c->previous);
    c->previous = screen_alloc(in->width, in->height);
    if (c->previous == nullptr) return FLI_ERR_NO_MEMORY;
    return output_create_flc(&c->output, output_path, &c->output_header, in->width, in->height, in->speed);
}

FliError convert(Conversion* c, const char* input_path, const char* output_path) {
    c->previous = screen_alloc_full();
    if (c->previous == nullptr) return FLI_ERR_NO_MEMORY;
    FliError result = fli_open(input_path, &c->input_header);
    if (result < 0) return result;
    c->input = static_cast<uint16_t>(result);
    if (fli_is_flc(&c->input_header)) {
        result = create_flc_output(c, output_path);
    } else {
        result = output_create(&c->output, output_path, &c->output_header, static_cast<uint16_t>(c->input_header.speed));
    }
    if (result < 0) return result;
    uint16_t output = c->output.handle;

    for (int16_t frame = 0; frame < c->input_header.frame_count; ++frame) {
        screen_copy(&display_screen, c->previous);
        result = fli_read_frame_of(&c->input_header, c->input, &display_screen, 1);
        if (result < 0) return result;
        blank_even_rows(&display_screen);
        result = fli_next_frame(output, &c->output_header, &display_screen, c->previous);
        if (result < 0) return result;
    }
    result = fli_finish(output, &c->output_header, &display_screen, c->previous);
    if (result < 0) return result;
    return output_finish(&c->output);
}

}  // namespace

// The picture's own rows: on a display mode wider than the picture, what lies beside them is
// not the animation's.
void blank_even_rows(Screen* screen) {
    for (uint16_t row = 0; row < screen->height; row = static_cast<uint16_t>(row + 2))
        zero_bytes(screen->pixels + static_cast<uint32_t>(row) * screen->bytes_per_row, screen->width);
}

FliError convert_file(const char* input_path, const char* output_path) {
    Conversion c{};
    FliError result = convert(&c, input_path, output_path);
    if (result < 0) output_abandon(&c.output);  // the unfinished file, if it was made
    if (c.input != 0) file_close(c.input);
    screen_free(c.previous);
    return result;
}
