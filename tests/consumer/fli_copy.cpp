// Copies an FLI animation through the library: every frame is decoded onto a memory screen
// and written again by the writer. Then both files are decoded side by side, and every
// frame of the copy must show the original's picture and colours.
//   fli_copy IN.FLI OUT.FLI
#include <cstdio>
#include <cstring>

#include <fli/fliwrite.h>

namespace {

// Both passes share these two screens. While copying, current holds the frame just decoded and
// previous the one before it; while comparing, current follows the original and previous the copy.
struct Screens {
    Screen* current;
    Screen* previous;
};

// A clear picture and a zeroed colour map give the first frame a known ground to be decoded on.
// Null comes back when the allocation fails, and main checks for it.
Screen* blank_screen() {
    Screen* screen = screen_alloc_full();
    if (screen != nullptr) {
        screen_clear(screen);
        zero_bytes(screen->colour_map, FLI_COLOUR_MAP_BYTES);
    }
    return screen;
}

FliError copy_frames(uint16_t input, const FliHeader* input_header, uint16_t output,
                     FliHeader* output_header, Screens screens) {
    for (int16_t frame = 0; frame < input_header->frame_count; ++frame) {
        // The read decodes onto current in place, so the old picture has to be saved first; the
        // writer is then given the new frame and the one before it.
        screen_copy(screens.current, screens.previous);
        FliError result = fli_read_frame(input, screens.current, 0);
        if (result < 0) return result;
        result = fli_next_frame(output, output_header, screens.current, screens.previous);
        if (result < 0) return result;
    }
    // After the loop, current still holds the last frame and previous the one before it. With a
    // frame count of 0 both are as blank_screen left them.
    return fli_finish(output, output_header, screens.current, screens.previous);
}

FliError copy(const char* from, const char* to, Screens screens) {
    FliHeader input_header;
    FliError input = fli_open(from, &input_header);
    if (input < 0) return input;
    FliHeader output_header;
    FliError output = fli_create(to, &output_header, input_header.speed);
    FliError result = output;
    // A result below 0 is an error, and one from 0 up is the open file's handle, so the output is
    // closed only when it was created.
    if (output >= 0) {
        result = copy_frames(static_cast<uint16_t>(input), &input_header,
                             static_cast<uint16_t>(output), &output_header, screens);
        file_close(static_cast<uint16_t>(output));
    }
    file_close(static_cast<uint16_t>(input));
    return result;
}

bool same_screen(const Screen* a, const Screen* b) {
    return std::memcmp(a->pixels, b->pixels, a->pixel_count) == 0 &&
           std::memcmp(a->colour_map, b->colour_map, FLI_COLOUR_MAP_BYTES) == 0;
}

// The number of frames the two files share in picture and colours, or -1 when their
// headers or any frame differ.
int compare(const char* original_path, const char* copy_path, Screens screens) {
    FliHeader original_header, copy_header;
    FliError original = fli_open(original_path, &original_header);
    FliError copy = fli_open(copy_path, &copy_header);
    int frames = -1;
    if (original >= 0 && copy >= 0 && original_header.frame_count == copy_header.frame_count &&
        original_header.speed == copy_header.speed) {
        // Makes both decodings start from the same picture, so that pixels left alone by both
        // first frames do not count as a difference.
        screen_copy(screens.current, screens.previous);
        frames = 0;
        while (frames < original_header.frame_count) {
            if (fli_read_frame(static_cast<uint16_t>(original), screens.current, 0) < 0 ||
                fli_read_frame(static_cast<uint16_t>(copy), screens.previous, 0) < 0 ||
                !same_screen(screens.current, screens.previous)) {
                // frames counts the matches so far, so after two matches it is the third frame
                // that is named.
                std::printf("frame %d differs\n", frames + 1);
                frames = -1;
                break;
            }
            ++frames;
        }
    }
    if (original >= 0) file_close(static_cast<uint16_t>(original));
    if (copy >= 0) file_close(static_cast<uint16_t>(copy));
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: fli_copy IN.FLI OUT.FLI\n");
        return 2;
    }
    Screens screens{blank_screen(), blank_screen()};
    if (screens.current == nullptr || screens.previous == nullptr) {
        std::printf("%s\n", fli_error_text(FLI_ERR_NO_MEMORY));
        return 1;
    }
    FliError result = copy(argv[1], argv[2], screens);
    int frames = result < 0 ? -1 : compare(argv[1], argv[2], screens);
    screen_free(screens.current);
    screen_free(screens.previous);
    if (result < 0) {
        std::printf("%s\n", fli_error_text(result));
        return 1;
    }
    // A count of 0 fails too, so an animation without frames is not reported as copied.
    if (frames <= 0) {
        std::printf("the copy does not show the original\n");
        return 1;
    }
    std::printf("%d frames copied\n", frames);
    return 0;
}
