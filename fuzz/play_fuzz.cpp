// Any bytes as an FLI file, played on a virtual clock for a bounded number of frames.
#include "fli/play.h"
#include "input_file.h"
#include "pc/testing.h"

namespace {
int32_t calls;

int16_t stop_after_a_while(int16_t frames_shown, int16_t, int16_t) {
    return ++calls < 20000 && frames_shown < 64;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pc_reset();
    pc_set_clock_step(4096);  // time moves on at every reading
    calls = 0;
    fli_play(input_file(data, size), -1, stop_after_a_while);
    return 0;
}
