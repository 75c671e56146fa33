#include "apps/quillop/convert.h"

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

FliError convert(Conversion* c, const char* input_path, const char* output_path) {
    c->previous = screen_alloc_full();
    if (c->previous == nullptr) return FLI_ERR_NO_MEMORY;
    FliError result = fli_open(input_path, &c->input_header);
    if (result < 0) return result;
    c->input = static_cast<uint16_t>(result);
    result = output_create(&c->output, output_path, &c->output_header, static_cast<uint16_t>(c->input_header.speed));
    if (result < 0) return result;
    uint16_t output = c->output.handle;

    for (int16_t frame = 0; frame < c->input_header.frame_count; ++frame) {
        screen_copy(&display_screen, c->previous);
        result = fli_display_frame(c->input);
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

void blank_even_rows(Screen* screen) {
    for (uint16_t row = 0; row < screen->height; row = static_cast<uint16_t>(row + 2))
        zero_bytes(screen->pixels + static_cast<uint32_t>(row) * screen->bytes_per_row,
                   screen->bytes_per_row);
}

FliError convert_file(const char* input_path, const char* output_path) {
    Conversion c{};
    FliError result = convert(&c, input_path, output_path);
    if (result < 0) output_abandon(&c.output);  // the unfinished file, if it was made
    if (c.input != 0) file_close(c.input);
    screen_free(c.previous);
    return result;
}
