// The video mode through the video BIOS.
#include "pc/interrupts.h"
#include "pcvideo/services.h"

uint16_t get_video_mode() {
    RegisterBlock r{};
    r.ax = 0x0F00;
    system_call(0x10, &r, &r);
    return r.ax & 0x00FF;
}

void set_video_mode(uint8_t mode) {
    RegisterBlock r{};
    r.ax = mode;  // AH = 00h
    system_call(0x10, &r, &r);
}
