// The window, drawn by SDL. SDL is loaded when the first window opens, not with the program:
// loading it and the libraries under it costs a program that never opens a window (a tool,
// a run on an unseen display) several milliseconds at every start.
#include "pc/window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <errno.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/machine.h"
#include "pc/picture_scale.h"

namespace {
// The window's events are taken every 20 ms: a key or a closed window is answered at once,
// for next to nothing.
constexpr uint64_t EVENT_PERIODS = TIMER_HZ / 50;
// A window manager frames a new window as it shows it (the frame is known at the first look
// for events); with no window manager there is no frame, and this long is waited for one.
constexpr int FRAME_WAIT_MS = 50;

#define SDL_FUNCTIONS(F)                                                                           \
    F(SetHint) F(InitSubSystem) F(QuitSubSystem) F(GetCurrentVideoDriver) F(CreateWindow)         \
    F(DestroyWindow) F(GetWindowSurface) F(UpdateWindowSurfaceRects) F(FillRect) F(LockSurface)   \
    F(UnlockSurface) F(ConvertPixels) F(PollEvent) F(GetWindowFlags) F(SetWindowFullscreen)       \
    F(GetDisplayUsableBounds) F(GetWindowBordersSize) F(GetWindowDisplayIndex) F(SetWindowSize)   \
    F(SetWindowPosition) F(ShowWindow) F(PumpEvents)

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

struct Window {
    SDL_Window* window;
    SDL_Surface* surface;   // the window's own, as it was last asked for
    int width, height;      // of the picture
    std::vector<uint32_t> texels;  // the picture in 0xAARRGGBB
    PictureScale scale;     // to its place in the window's surface
    SDL_Rect place;
    std::vector<uint32_t> staging;  // drawn rows, for a surface of another pixel format
    uint64_t events_due;
    bool lost;  // the connection to the display is gone: nothing more goes to it
};
Window shown{};

bool is_unseen(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// SDL falls back to a display nobody sees when there is no real one; only asked for by
// name does such a display count as a monitor.
bool display_available() {
    if (const char* asked = std::getenv("SDL_VIDEODRIVER"); asked && *asked) return true;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

// The X library ends the program on its own when the display goes away (the server ends, the
// connection is killed, the window is destroyed under it), so the machine takes those errors
// itself: the display is lost, which stops the program as a closed window does.
int on_lost_display(void*, void*) {
    shown.lost = true;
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

void say_how_to_run_without_a_display() {
    std::fprintf(stderr, "%s: no display for a window; to run without one, set SDL_VIDEODRIVER=dummy "
                 "and give keys on standard input\n", program_invocation_short_name);
}

// The place of the picture in a window of `width` by `height`: the largest 4:3 box, centred.
SDL_Rect place_in(int width, int height) {
    SDL_Rect place{0, 0, width, width * 3 / 4};
    if (place.h > height) place = SDL_Rect{0, 0, height * 4 / 3, height};
    place.x = (width - place.w) / 2;
    place.y = (height - place.h) / 2;
    return place;
}

// The largest 4:3 window, its frame included, that lies wholly in `area`; a whole multiple of
// the picture's width, so that its pixels stay even, unless that loses more than a quarter.
SDL_Rect first_place(const SDL_Rect& area, int left, int right, int top, int bottom) {
    int room_w = area.w - left - right, room_h = area.h - top - bottom;
    SDL_Rect fit = place_in(room_w, room_h);
    int across = fit.w / shown.width;
    if (across >= 1 && 4 * across * shown.width >= 3 * fit.w)
        fit = SDL_Rect{0, 0, across * shown.width, across * shown.width * 3 / 4};
    fit.x = area.x + left + (room_w - fit.w) / 2;
    fit.y = area.y + top + (room_h - fit.h) / 2;
    return fit;
}

void sleep_ms(int ms) {
    timespec pause{0, ms * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) continue;
}

// The window is shown at its first place as the window manager will frame it; once the frame
// is known (it comes when the window manager has taken the window), the place is mended to
// keep the frame on the screen too.
void place_window() {
    SDL_Rect area;
    if (sdl.GetDisplayUsableBounds(sdl.GetWindowDisplayIndex(shown.window), &area) != 0) return;
    SDL_Rect place = first_place(area, 0, 0, 0, 0);
    sdl.SetWindowSize(shown.window, place.w, place.h);
    sdl.SetWindowPosition(shown.window, place.x, place.y);
    sdl.ShowWindow(shown.window);
    int top = 0, left = 0, bottom = 0, right = 0;
    for (int waited = 0; waited < FRAME_WAIT_MS; waited += 5) {
        sdl.PumpEvents();
        if (sdl.GetWindowBordersSize(shown.window, &top, &left, &bottom, &right) == 0 && top + left + bottom + right > 0) break;
        sleep_ms(5);
    }
    if (top + left + bottom + right == 0) return;
    place = first_place(area, left, right, top, bottom);
    sdl.SetWindowSize(shown.window, place.w, place.h);
    sdl.SetWindowPosition(shown.window, place.x, place.y);
}

// The window's surface and the picture's place on it: asked for again after the window
// changed, as SDL may give a new one.
bool take_surface() {
    shown.surface = sdl.GetWindowSurface(shown.window);
    if (!shown.surface) return false;
    SDL_Rect place = place_in(shown.surface->w, shown.surface->h);
    if (place.w != shown.place.w || place.h != shown.place.h || shown.scale.width != shown.width ||
        shown.scale.height != shown.height) {
        shown.scale = picture_scale(static_cast<uint16_t>(shown.width), static_cast<uint16_t>(shown.height), place.w, place.h);
    }
    shown.place = place;
    return true;
}

bool surface_takes_texels(const SDL_Surface* surface) {
    return surface->format->format == SDL_PIXELFORMAT_ARGB8888 || surface->format->format == SDL_PIXELFORMAT_RGB888;
}

// Draws the place's rows `from` to `to` - 1 and sends only them to the display.
void draw_place_rows(int from, int to) {
    if (from >= to) return;
    SDL_Surface* surface = shown.surface;
    if (SDL_MUSTLOCK(surface) && sdl.LockSurface(surface) != 0) return;
    uint8_t* first = static_cast<uint8_t*>(surface->pixels) + (shown.place.y + from) * surface->pitch +
                     shown.place.x * surface->format->BytesPerPixel;
    if (surface_takes_texels(surface)) {
        draw_rows(shown.scale, shown.texels.data(), reinterpret_cast<uint32_t*>(first), surface->pitch / 4, from, to);
    } else {
        shown.staging.resize(static_cast<size_t>(shown.place.w) * static_cast<size_t>(to - from));
        draw_rows(shown.scale, shown.texels.data(), shown.staging.data(), shown.place.w, from, to);
        sdl.ConvertPixels(shown.place.w, to - from, SDL_PIXELFORMAT_ARGB8888, shown.staging.data(), shown.place.w * 4,
                          surface->format->format, first, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) sdl.UnlockSurface(surface);
    SDL_Rect rows{shown.place.x, shown.place.y + from, shown.place.w, to - from};
    sdl.UpdateWindowSurfaceRects(shown.window, &rows, 1);
}

// The whole window: black about the picture at 4:3.
void draw() {
    if (!take_surface()) return;
    sdl.FillRect(shown.surface, nullptr, 0);
    SDL_Rect whole{0, 0, shown.surface->w, shown.surface->h};
    sdl.UpdateWindowSurfaceRects(shown.window, &whole, 1);
    draw_place_rows(0, shown.place.h);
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
    bool full = sdl.GetWindowFlags(shown.window) & SDL_WINDOW_FULLSCREEN;
    sdl.SetWindowFullscreen(shown.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void take_events() {
    SDL_Event event;
    bool redraw = false;
    while (sdl.PollEvent(&event)) {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            power_off(window_stop_status());
        }
        if (event.type == SDL_WINDOWEVENT) redraw = true;  // resized, uncovered, ...
        if (event.type != SDL_KEYDOWN) continue;
        WindowKey key;
        if (toggles_full_screen(event.key.keysym)) {
            toggle_full_screen();
            redraw = true;
        } else if (window_key(event.key.keysym, &key)) {
            if (!keyboard_press(key)) power_off(130);  // as Ctrl+C at a terminal
        }
    }
    if (redraw) draw();
}
}  // namespace

// A new mode keeps the window as the user left it; only the picture in it is of a new size.
void picture_of_size(uint16_t width, uint16_t height) {
    if (shown.width == width && shown.height == height) return;
    shown.width = width;
    shown.height = height;
    shown.texels.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    draw();
}

WindowOpened window_open(uint16_t width, uint16_t height) {
    if (is_unseen(std::getenv("SDL_VIDEODRIVER"))) return UNSEEN_WINDOW;  // needs nothing of SDL
    if (shown.window && !shown.lost) {
        picture_of_size(width, height);
        return SEEN_WINDOW;
    }
    if (!display_available() || !load_sdl()) {
        say_how_to_run_without_a_display();
        return NO_WINDOW;
    }
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) {
        say_how_to_run_without_a_display();
        return NO_WINDOW;
    }
    if (is_unseen(sdl.GetCurrentVideoDriver())) {
        sdl.QuitSubSystem(SDL_INIT_VIDEO);
        say_how_to_run_without_a_display();
        return NO_WINDOW;
    }
    shown = Window{};
    // Named as the program, as players name their window; shown once it has its place.
    shown.window = sdl.CreateWindow(program_invocation_short_name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    width, width * 3 / 4, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    // The picture is drawn into the window's own surface on the processor, and only the rows
    // that changed go to the display: a GL driver with no graphics card under it (a virtual
    // machine, a server's X display) costs several times as much for the same picture.
    sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!shown.window) {
        window_close();
        say_how_to_run_without_a_display();
        return NO_WINDOW;
    }
    picture_of_size(width, height);
    watch_x_display();
    place_window();
    return SEEN_WINDOW;
}

void window_close() {
    if (!shown.window) return;
    if (!shown.lost) {
        sdl.DestroyWindow(shown.window);
        sdl.QuitSubSystem(SDL_INIT_VIDEO);
    }
    shown = Window{};
}

// While the machine stops, the window takes nothing: the stop must run to its end.
void window_poll(uint64_t now) {
    if (!shown.window || shown.lost || powering_off() || now < shown.events_due) return;
    shown.events_due = now + EVENT_PERIODS;
    take_events();
}

uint64_t window_due() { return shown.window ? shown.events_due : UINT64_MAX; }

void window_present(const uint8_t* pixels, const uint32_t colours[256], uint16_t first, uint16_t end) {
    if (!shown.window || shown.lost || first >= end) return;
    size_t from = static_cast<size_t>(first) * shown.width, to = static_cast<size_t>(end) * shown.width;
    for (size_t i = from; i < to; ++i) shown.texels[i] = colours[pixels[i]];
    if (!shown.surface && !take_surface()) return;
    int place_from, place_to;
    rows_showing(shown.scale, first, end, &place_from, &place_to);
    draw_place_rows(place_from, place_to);
}
