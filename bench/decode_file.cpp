// Decodes every frame of an animation, the ring frame too, onto a memory screen: the
// reader and the decoder alone, for timing a whole file as a process.
//   decode_file FILE.FLI
#include <cstdio>

#include "fli/read.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: decode_file FILE.FLI\n");
        return 2;
    }
    FliHeader header;
    FliError result = fli_open(argv[1], &header);
    Screen* screen = screen_alloc_full();
    if (result >= 0 && screen == nullptr) result = FLI_ERR_NO_MEMORY;
    if (result >= 0) {
        uint16_t handle = static_cast<uint16_t>(result);
        for (int32_t frame = 0; frame <= header.frame_count && result >= 0; ++frame)
            result = fli_read_frame(handle, screen, 0);
        file_close(handle);
    }
    screen_free(screen);
    if (result < 0) {
        std::printf("%s\n", fli_error_text(result));
        return 1;
    }
    return 0;
}
