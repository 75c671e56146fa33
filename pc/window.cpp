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

namespace {
// The window's events are taken every 20 ms: a key or a closed window is answered at once,
// for next to nothing.
constexpr uint64_t EVENT_PERIODS = TIMER_HZ / 50;
// A window manager frames a new window as it shows it (the frame is known at the first look
// for events); with no window manager there is no frame, and this long is waited for one.
constexpr int FRAME_WAIT_MS = 50;

#define SDL_FUNCTIONS(F)                                                                           \
    F(SetHint) F(InitSubSystem) F(QuitSubSystem) F(GetCurrentVideoDriver) F(CreateWindow)         \
    F(DestroyWindow) F(CreateRenderer) F(DestroyRenderer) F(CreateTexture) F(DestroyTexture)      \
    F(SetTextureScaleMode) F(UpdateTexture) F(GetRendererOutputSize) F(SetRenderDrawColor)        \
    F(RenderClear) F(SetRenderTarget) F(QueryTexture) F(RenderCopy) F(RenderPresent) F(PollEvent) \
    F(GetWindowFlags) F(SetWindowFullscreen) F(GetDisplayUsableBounds) F(GetWindowBordersSize)    \
    F(GetWindowDisplayIndex) F(SetWindowSize) F(SetWindowPosition) F(ShowWindow) F(PumpEvents)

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
    SDL_Renderer* renderer;
    SDL_Texture* picture;   // the picture in the window's colours
    SDL_Texture* enlarged;  // the picture enlarged by whole numbers, to be smoothed to the window
    int width, height;      // of the picture
    std::vector<uint32_t> texels;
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

// Sharp pixels at 4:3: each pixel is enlarged by whole numbers to at least the place the
// picture takes in the window, then smoothed to it. A place of whole multiples takes the
// pixels as they are; null then, or when the renderer cannot draw into a texture.
SDL_Texture* enlarged_for(const SDL_Rect& place) {
    int across = (place.w + shown.width - 1) / shown.width, down = (place.h + shown.height - 1) / shown.height;
    if (across * shown.width == place.w && down * shown.height == place.h) return nullptr;
    int w = 0, h = 0;
    if (shown.enlarged) sdl.QueryTexture(shown.enlarged, nullptr, nullptr, &w, &h);
    if (w != across * shown.width || h != down * shown.height) {
        if (shown.enlarged) sdl.DestroyTexture(shown.enlarged);
        shown.enlarged = sdl.CreateTexture(shown.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                           across * shown.width, down * shown.height);
        if (shown.enlarged) sdl.SetTextureScaleMode(shown.enlarged, SDL_ScaleModeLinear);
    }
    return shown.enlarged;
}

void draw() {
    int width, height;
    sdl.GetRendererOutputSize(shown.renderer, &width, &height);
    SDL_Rect place = place_in(width, height);
    sdl.SetRenderDrawColor(shown.renderer, 0, 0, 0, 255);
    sdl.RenderClear(shown.renderer);
    if (SDL_Texture* enlarged = enlarged_for(place)) {
        sdl.SetRenderTarget(shown.renderer, enlarged);
        sdl.RenderCopy(shown.renderer, shown.picture, nullptr, nullptr);
        sdl.SetRenderTarget(shown.renderer, nullptr);
        sdl.RenderCopy(shown.renderer, enlarged, nullptr, &place);
    } else {
        sdl.RenderCopy(shown.renderer, shown.picture, nullptr, &place);
    }
    sdl.RenderPresent(shown.renderer);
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
bool picture_of_size(uint16_t width, uint16_t height) {
    if (shown.picture && shown.width == width && shown.height == height) return true;
    if (shown.picture) sdl.DestroyTexture(shown.picture);
    if (shown.enlarged) sdl.DestroyTexture(shown.enlarged);
    shown.enlarged = nullptr;
    shown.width = width;
    shown.height = height;
    shown.picture = sdl.CreateTexture(shown.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!shown.picture) return false;
    sdl.SetTextureScaleMode(shown.picture, SDL_ScaleModeNearest);
    shown.texels.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    return true;
}

WindowOpened window_open(uint16_t width, uint16_t height) {
    if (is_unseen(std::getenv("SDL_VIDEODRIVER"))) return UNSEEN_WINDOW;  // needs nothing of SDL
    if (shown.window && !shown.lost) return picture_of_size(width, height) ? SEEN_WINDOW : NO_WINDOW;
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
    // SDL's own renderer draws into the window's own surface: a small picture scales cheaply
    // on the processor, while a GL driver with no graphics card under it (a virtual machine,
    // a server's X display) costs several times as much for the same picture.
    sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (shown.window) shown.renderer = sdl.CreateRenderer(shown.window, -1, SDL_RENDERER_SOFTWARE);
    if (!shown.renderer || !picture_of_size(width, height)) {
        window_close();
        say_how_to_run_without_a_display();
        return NO_WINDOW;
    }
    watch_x_display();
    place_window();
    return SEEN_WINDOW;
}

void window_close() {
    if (!shown.window && !shown.renderer) return;
    if (!shown.lost) {
        if (shown.enlarged) sdl.DestroyTexture(shown.enlarged);
        if (shown.picture) sdl.DestroyTexture(shown.picture);
        if (shown.renderer) sdl.DestroyRenderer(shown.renderer);
        if (shown.window) sdl.DestroyWindow(shown.window);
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
    SDL_Rect rows{0, first, shown.width, end - first};
    sdl.UpdateTexture(shown.picture, &rows, shown.texels.data() + from, shown.width * 4);
    draw();
}
