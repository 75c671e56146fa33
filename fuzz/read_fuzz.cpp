// Any bytes as an FLI file: every frame is read and decoded onto a memory screen, then the
// whole file again onto the display.
#include "fli/read.h"
#include "input_file.h"
#include "pc/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Screen* memory_screen = screen_alloc_full();
    pc_reset();
    FliHeader header;
    FliError handle = fli_open(input_file(data, size), &header);
    if (handle < 0) return 0;
    uint16_t file = static_cast<uint16_t>(handle);
    while (fli_read_frame(file, memory_screen, 0) == FLI_OK) {
    }
    file_seek(file, FLI_HEADER_BYTES, 0);
    while (fli_display_frame(file) == FLI_OK) {
    }
    file_close(file);
    return 0;
}
