// The video mode through the video BIOS.
#include "pc/interrupts.h"
#include "services/bios.h"

uint16_t get_video_mode() {
    RegisterBlock r{};
    r.ax = VIDEO_GET_MODE << 8;
    system_call(INT_VIDEO, &r, &r);
    return r.ax & 0x00FF;
}

uint8_t screen_columns() {
    RegisterBlock r{};
    r.ax = VIDEO_GET_MODE << 8;
    system_call(INT_VIDEO, &r, &r);
    return static_cast<uint8_t>(r.ax >> 8);
}

void set_video_mode(uint8_t mode) {
    RegisterBlock r{};
    r.ax = static_cast<uint16_t>(VIDEO_SET_MODE << 8 | mode);
    system_call(INT_VIDEO, &r, &r);
}
