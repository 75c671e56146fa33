// The VGA and its monitor. Mode 13h shows the first 64000 bytes of the video memory through
// the DAC. On this machine the monitor is an SDL window, 320x200 shown at 4:3 with sharp
// pixels, refreshed 70 times a second; under SDL's offscreen or dummy driver it is a monitor
// nobody looks at, whose retrace bit always reads 1.
//
// Each refresh begins with the vertical retrace, when a program changes the picture unseen;
// then the monitor scans the picture out, and the window draws what the memory holds. The
// retrace lasts a few scan lines, less than a frame's work took on the machines the system
// was written for: a program sees each retrace once, at its first look.
#include <SDL.h>
#include <dlfcn.h>
#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/machine.h"
#include "pc/testing.h"

namespace {
constexpr uint8_t TEXT_MODE = 0x03;
constexpr uint8_t GRAPHICS_MODE = 0x13;
constexpr uint64_t REFRESH_PERIODS = TIMER_HZ / 70;  // one picture of the 70 Hz refresh
constexpr uint64_t RETRACE_PERIODS = TIMER_HZ / 1000;  // the vertical retrace, about 1 ms
// The window's events are taken every 20 ms: a key or a closed window is answered at once, for next
// to nothing.
constexpr uint64_t EVENT_PERIODS = TIMER_HZ / 50;
constexpr int WIDTH = 320, HEIGHT = 200;

// SDL is loaded when the first window opens, not with the program: loading it and the
// libraries under it costs a program that never opens a window (a tool, a run on an unseen
// display) several milliseconds at every start.
#define SDL_FUNCTIONS(F)                                                                           \
    F(SetHint) F(InitSubSystem) F(QuitSubSystem) F(GetCurrentVideoDriver) F(CreateWindow)         \
    F(DestroyWindow) F(CreateRenderer) F(DestroyRenderer) F(CreateTexture) F(DestroyTexture)      \
    F(SetTextureScaleMode) F(UpdateTexture) F(GetRendererOutputSize) F(SetRenderDrawColor)        \
    F(RenderClear) F(SetRenderTarget) F(QueryTexture) F(RenderCopy) F(RenderPresent) F(PollEvent)     \
    F(GetWindowFlags) F(SetWindowFullscreen)

struct Sdl {
#define SDL_POINTER(name) decltype(&SDL_##name) name;
    SDL_FUNCTIONS(SDL_POINTER)
#undef SDL_POINTER
    bool loaded;
};
Sdl sdl;

bool load_sdl() {
    if (sdl.loaded) return true;
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
#define SDL_LOOKUP(name)                                                                 \
    sdl.name = reinterpret_cast<decltype(&SDL_##name)>(dlsym(library, "SDL_" #name)); \
    if (sdl.name == nullptr) return false;
    SDL_FUNCTIONS(SDL_LOOKUP)
#undef SDL_LOOKUP
    sdl.loaded = true;
    return true;
}

enum Monitor { NO_MONITOR, WINDOW, UNSEEN, TEST_MONITOR };

struct Display {
    uint8_t mode = TEXT_MODE, mode_at_start = TEXT_MODE;
    Monitor monitor = NO_MONITOR;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* picture = nullptr;   // 320x200, the video memory through the DAC
    SDL_Texture* enlarged = nullptr;  // the picture enlarged by whole numbers, to be smoothed to the window
    uint64_t last_scan = 0;  // number of the last scan out
    uint64_t retrace_seen = UINT64_MAX;  // number of the refresh whose retrace the program saw
    uint64_t events_due = 0;
    bool status_read_zero = false;  // the previous read of 3DAh found no retrace
    uint32_t retrace_after = 0;  // test monitor: reads left before the retrace bit reads 1
    bool redraw = true;  // the window must be drawn again though the picture is the same
    bool lost = false;  // the connection to the display is gone: nothing more goes to it
};
Display display;

alignas(16) uint8_t memory[65536];

// What the window shows: the video memory and the DAC's colours as of the last drawing, and
// the picture in the window's colours.
struct Shown {
    uint8_t pixels[WIDTH * HEIGHT];
    uint32_t colours[256];
    uint32_t texels[WIDTH * HEIGHT];
};
Shown shown;

bool is_unseen(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// SDL falls back to a display nobody sees when there is no real one; only asked for by
// name does such a display count as a monitor.
bool display_available() {
    if (const char* asked = std::getenv("SDL_VIDEODRIVER"); asked && *asked) return true;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

void close_monitor() {
    if (display.monitor == WINDOW && !display.lost) {
        if (display.enlarged) sdl.DestroyTexture(display.enlarged);
        if (display.picture) sdl.DestroyTexture(display.picture);
        if (display.renderer) sdl.DestroyRenderer(display.renderer);
        if (display.window) sdl.DestroyWindow(display.window);
        sdl.QuitSubSystem(SDL_INIT_VIDEO);
    }
    display.window = nullptr;
    display.renderer = nullptr;
    display.picture = display.enlarged = nullptr;
    if (display.monitor != TEST_MONITOR) display.monitor = NO_MONITOR;
}

// The X library ends the program on its own when the display goes away (the server ends, the
// connection is killed, the window is destroyed under it), so the machine takes those errors
// itself: the display is lost, which stops the program as a closed window does.
int on_lost_display(void*, void*) {
    display.lost = true;
    power_off(window_stop_status());
}
int on_lost_connection(void* x_display) { return on_lost_display(x_display, nullptr); }

void watch_x_display() {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return;  // SDL drives another kind of display
    typedef int (*ErrorHandler)(void*, void*);
    typedef int (*IoErrorHandler)(void*);
    auto set_error_handler = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(x11, "XSetErrorHandler"));
    auto set_io_error_handler = reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(dlsym(x11, "XSetIOErrorHandler"));
    if (set_error_handler) set_error_handler(on_lost_display);
    if (set_io_error_handler) set_io_error_handler(on_lost_connection);
    dlclose(x11);
}

// Said once, on standard error, when mode 13h cannot take for want of a display.
void say_how_to_run_without_a_display() {
    std::fprintf(stderr, "%s: no display for a window; to run without one, set SDL_VIDEODRIVER=dummy "
                 "and give keys on standard input\n", program_invocation_short_name);
}

bool open_window() {
    if (!display_available() || !load_sdl()) return false;
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    if (is_unseen(sdl.GetCurrentVideoDriver())) {
        sdl.QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // Named as the program, as players name their window.
    display.window = sdl.CreateWindow(program_invocation_short_name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      960, 720, SDL_WINDOW_RESIZABLE);
    if (!display.window) {
        sdl.QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    display.monitor = WINDOW;
    // SDL's own renderer draws into the window's own surface: a small picture scales cheaply
    // on the processor, while a GL driver with no graphics card under it (a virtual machine,
    // a server's X display) costs several times as much for the same picture.
    sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    display.renderer = sdl.CreateRenderer(display.window, -1, SDL_RENDERER_SOFTWARE);
    if (display.renderer) {
        display.picture = sdl.CreateTexture(display.renderer, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_STREAMING, WIDTH, HEIGHT);
    }
    if (!display.picture) {
        close_monitor();
        return false;
    }
    watch_x_display();
    sdl.SetTextureScaleMode(display.picture, SDL_ScaleModeNearest);
    display.redraw = true;
    return true;
}

bool open_monitor() {
    if (display.monitor != NO_MONITOR) return true;
    // A display nobody looks at needs nothing from SDL: nothing scans it out.
    if (is_unseen(std::getenv("SDL_VIDEODRIVER"))) {
        display.monitor = UNSEEN;
        return true;
    }
    if (open_window()) return true;
    say_how_to_run_without_a_display();
    return false;
}

bool row_shown(int y) {
    return std::memcmp(memory + y * WIDTH, shown.pixels + y * WIDTH, WIDTH) == 0;
}

void dac_colours(uint32_t colours[256]) {
    for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u | dac_colour(static_cast<uint8_t>(i));
}

bool picture_changed() {
    uint32_t colours[256];
    dac_colours(colours);
    return display.redraw || std::memcmp(colours, shown.colours, sizeof colours) != 0 ||
           std::memcmp(memory, shown.pixels, sizeof shown.pixels) != 0;
}

// Sharp pixels at 4:3: each pixel is enlarged by whole numbers to at least the place the
// picture takes in the window, then smoothed to it. A place of whole multiples takes the
// pixels as they are; null then, or when the renderer cannot draw into a texture.
SDL_Texture* enlarged_for(const SDL_Rect& place) {
    int across = (place.w + WIDTH - 1) / WIDTH, down = (place.h + HEIGHT - 1) / HEIGHT;
    if (across * WIDTH == place.w && down * HEIGHT == place.h) return nullptr;
    int w = 0, h = 0;
    if (display.enlarged) sdl.QueryTexture(display.enlarged, nullptr, nullptr, &w, &h);
    if (w != across * WIDTH || h != down * HEIGHT) {
        if (display.enlarged) sdl.DestroyTexture(display.enlarged);
        display.enlarged = sdl.CreateTexture(display.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                             across * WIDTH, down * HEIGHT);
        if (display.enlarged) sdl.SetTextureScaleMode(display.enlarged, SDL_ScaleModeLinear);
    }
    return display.enlarged;
}

// The monitor draws one picture: the video memory through the DAC, at 4:3 in the window.
// A picture already in the window is not drawn again, and of a changed one only the rows
// that changed are converted, unless the colours changed too.
void refresh() {
    uint32_t colours[256];
    dac_colours(colours);
    int first = 0, end = HEIGHT;  // the rows to convert
    if (!display.redraw && std::memcmp(colours, shown.colours, sizeof colours) == 0) {
        while (first < HEIGHT && row_shown(first)) ++first;
        if (first == HEIGHT) return;
        while (row_shown(end - 1)) --end;
    }
    display.redraw = false;
    std::memcpy(shown.colours, colours, sizeof colours);
    std::memcpy(shown.pixels + first * WIDTH, memory + first * WIDTH, static_cast<size_t>((end - first) * WIDTH));
    for (int i = first * WIDTH; i < end * WIDTH; ++i) shown.texels[i] = colours[shown.pixels[i]];
    SDL_Rect rows{0, first, WIDTH, end - first};
    sdl.UpdateTexture(display.picture, &rows, shown.texels + first * WIDTH, WIDTH * 4);

    int width, height;
    sdl.GetRendererOutputSize(display.renderer, &width, &height);
    SDL_Rect place{0, 0, width, width * 3 / 4};
    if (place.h > height) place = SDL_Rect{0, 0, height * 4 / 3, height};
    place.x = (width - place.w) / 2;
    place.y = (height - place.h) / 2;
    sdl.SetRenderDrawColor(display.renderer, 0, 0, 0, 255);
    sdl.RenderClear(display.renderer);
    if (SDL_Texture* enlarged = enlarged_for(place)) {
        sdl.SetRenderTarget(display.renderer, enlarged);
        sdl.RenderCopy(display.renderer, display.picture, nullptr, nullptr);
        sdl.SetRenderTarget(display.renderer, nullptr);
        sdl.RenderCopy(display.renderer, enlarged, nullptr, &place);
    } else {
        sdl.RenderCopy(display.renderer, display.picture, nullptr, &place);
    }
    sdl.RenderPresent(display.renderer);
}

// SDL names a key that bears a character by that character.
bool window_key(const SDL_Keysym& pressed, WindowKey* key) {
    SDL_Keycode k = pressed.sym == SDLK_KP_ENTER ? SDLK_RETURN : pressed.sym;
    *key = WindowKey{WindowKey::CHARACTER, 0, (pressed.mod & KMOD_SHIFT) != 0, (pressed.mod & KMOD_CTRL) != 0};
    if (k >= SDLK_F1 && k <= SDLK_F10) {
        key->kind = WindowKey::FUNCTION;
        key->character = static_cast<uint8_t>(k - SDLK_F1 + 1);
        return true;
    }
    switch (k) {
    case SDLK_UP: key->kind = WindowKey::UP; return true;
    case SDLK_DOWN: key->kind = WindowKey::DOWN; return true;
    case SDLK_LEFT: key->kind = WindowKey::LEFT; return true;
    case SDLK_RIGHT: key->kind = WindowKey::RIGHT; return true;
    default: break;
    }
    if (k <= 0 || k > 0x7E) return false;
    key->character = static_cast<uint8_t>(k);
    return true;
}

// Alt+Enter and F11 switch the window to the whole screen and back, as players do; the
// picture stays 4:3 with black bars. The program never sees these keys.
bool toggles_full_screen(const SDL_Keysym& key) {
    return key.sym == SDLK_F11 || ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT));
}

void toggle_full_screen() {
    bool full = sdl.GetWindowFlags(display.window) & SDL_WINDOW_FULLSCREEN;
    sdl.SetWindowFullscreen(display.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    display.redraw = true;
}

void take_events() {
    SDL_Event event;
    while (sdl.PollEvent(&event)) {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            power_off(window_stop_status());
        }
        if (event.type == SDL_WINDOWEVENT) display.redraw = true;  // resized, uncovered, ...
        if (event.type != SDL_KEYDOWN) continue;
        WindowKey key;
        if (toggles_full_screen(event.key.keysym)) toggle_full_screen();
        else if (window_key(event.key.keysym, &key)) keyboard_press(key);
    }
}

// Scan n begins when the retrace of refresh n - 1 ends.
uint64_t scan_at(uint64_t now) { return (now + REFRESH_PERIODS - RETRACE_PERIODS) / REFRESH_PERIODS; }
}  // namespace

uint8_t* video_memory() { return memory; }

void reset_display() {
    close_monitor();
    display = Display{};
    display.monitor = on_test_monitor() ? TEST_MONITOR : NO_MONITOR;
    std::memset(memory, 0, sizeof memory);
}

void restore_video_mode() {
    close_monitor();
    display.mode = display.mode_at_start;
}

void display_poll() {
    check_stop();
    if (display.monitor != WINDOW || powering_off()) return;
    uint64_t now = current_time();
    if (now >= display.events_due) {
        display.events_due = now + EVENT_PERIODS;
        take_events();
    }
    uint64_t scan = scan_at(now);
    if (scan != display.last_scan) {
        display.last_scan = scan;
        refresh();
    }
}

// A changed picture is drawn when the next scan begins.
uint64_t display_due() {
    if (display.monitor != WINDOW) return UINT64_MAX;
    uint64_t due = display.events_due;
    if (picture_changed()) due = std::min(due, display.last_scan * REFRESH_PERIODS + RETRACE_PERIODS);
    return due;
}

uint8_t input_status() {
    idle_work();
    if (display.monitor == TEST_MONITOR) {
        if (display.retrace_after == 0) return 0x08;
        --display.retrace_after;
        return 0x00;
    }
    if (display.monitor != WINDOW) return 0x08;  // nothing scans an unseen display out
    display_poll();
    uint64_t now = current_time();
    uint64_t refresh_number = now / REFRESH_PERIODS;
    bool in_retrace = now % REFRESH_PERIODS < RETRACE_PERIODS && refresh_number != display.retrace_seen;
    if (!in_retrace && display.status_read_zero) {
        // A poll for the retrace: idle until it begins. One that began while the machine slept
        // is seen, also by a late wake.
        idle_until((refresh_number + 1) * REFRESH_PERIODS);
        refresh_number = current_time() / REFRESH_PERIODS;
        in_retrace = refresh_number != display.retrace_seen;
    }
    if (in_retrace) display.retrace_seen = refresh_number;
    display.status_read_zero = !in_retrace;
    return in_retrace ? 0x08 : 0x00;
}

// Interrupt 10h: AH = 00h sets the mode in AL (bit 7 keeps the video memory), AH = 0Fh
// reports it in AL with the columns in AH and the page in BH.
uint16_t video_service(RegisterBlock& r) {
    idle_work();
    uint8_t function = static_cast<uint8_t>(r.ax >> 8);
    if (function == 0x00) {
        uint8_t mode = static_cast<uint8_t>(r.ax) & 0x7F;
        bool keep_memory = r.ax & 0x80;
        if (mode == GRAPHICS_MODE) {
            if (!open_monitor()) return 0;  // the mode does not take
        } else {
            close_monitor();
        }
        display.mode = mode;
        if (!keep_memory) std::memset(memory, 0, sizeof memory);
        display.last_scan = 0;
        display.redraw = true;
        return 0;
    }
    if (function == 0x0F) {
        uint8_t columns = display.mode == GRAPHICS_MODE ? 40 : 80;
        r.ax = static_cast<uint16_t>(columns << 8 | display.mode);
        r.bx = static_cast<uint16_t>(r.bx & 0x00FF);
        return 0;
    }
    return 0;
}

void pc_retrace_after(uint32_t reads) { display.retrace_after = reads; }
uint8_t pc_video_mode() { return display.mode; }
const uint8_t* pc_video_memory() { return memory; }
