/*
 * Starts an X server for a test and talks to it directly through Xlib. The constructor sets the
 * display name only once a connection succeeds, and running() and the later calls rest on that
 * name. Calls that look at or act on windows open a short-lived Connection, search the window tree
 * by title and make their request, so no connection is held between them. Programs, the window
 * manager and xdotool reach the same server through environment().
 */
#include "x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>

namespace {

// A window can go away while a test looks at it; that is no reason to end the test.
int pass_over(::Display*, XErrorEvent*) { return 0; }

// One connection for one question to the server.
struct Connection {
    ::Display* display;
    // Xlib's default error handler ends the process, so it is replaced, for the whole process. The
    // display is null when the server cannot be reached, and users of a Connection check that
    // before passing it to Xlib.
    explicit Connection(const std::string& name) : display(XOpenDisplay(name.c_str())) {
        XSetErrorHandler(pass_over);
    }
    // Closing also sends the requests still queued, which the calls that change windows depend on.
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

// Gives the text only if the property has the type asked for and 8-bit items, otherwise an empty
// string. The length limit counts 32-bit units, so 1024 reads at most 4096 bytes.
std::string property_text(::Display* display, Window window, Atom property, Atom type) {
    Atom actual;
    int format;
    unsigned long count, left;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &format, &count, &left, &data) ==
            Success &&
        data && actual == type && format == 8)
        text.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return text;
}

// The UTF-8 title goes first; the older WM_NAME serves windows that lack it or have it empty.
std::string title_of(::Display* display, Window window) {
    std::string title = property_text(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                                      XInternAtom(display, "UTF8_STRING", False));
    return title.empty() ? property_text(display, window, XA_WM_NAME, XA_STRING) : title;
}

// Searches depth first and stops at the first viewable window with exactly this title. It must go
// below the root's own children, because a window manager may put a program's window inside a
// frame window. A window that vanishes during the search counts as no match.
Window find(::Display* display, Window parent, const std::string& title) {
    Window root, up, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            title_of(display, children[i]) == title)
            found = children[i];
        else
            found = find(display, children[i], title);
    }
    if (children) XFree(children);
    return found;
}

// Moves one colour's bits down to the bottom: pixel 0x123456 with mask 0xFF00 gives 0x3400,
// shifted by 8 to 0x34. The mask must not be 0, as the shift would then be the full width of the
// type.
uint32_t level(unsigned long pixel, unsigned long mask) {
    return static_cast<uint32_t>((pixel & mask) >> std::countr_zero(mask)) & 0xFF;
}

}  // namespace

uint32_t Image::at(int x, int y) const {
    // Three bytes a pixel, rows without padding: at width 1280, row 1 starts at byte 3840. The
    // caller keeps x and y inside the image.
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
}

// Both edges belong to the box, so a single lit pixel gives width and height 1. With no lit pixel,
// right stays below left and the width is negative.
Box lit_box(const Image& image) {
    Box box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y) != 0) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// Xvfb chooses a free display number itself and prints it once it accepts connections, so
// servers started at the same time never share a number. A server resets when its last
// client leaves, and refuses connections meanwhile: this one never resets, as the tests
// come and go between the programs' own connections.
XDisplay::XDisplay(const std::string& screen) {
    if (!have_program("Xvfb")) return;
    // exec puts the server in the shell's place, so the process started is Xvfb itself and not a
    // shell waiting for it.
    server_ = std::make_unique<Child>(Launch{
        .command = shell("exec Xvfb -displayfd 1 -noreset -screen 0 " + screen + "x24 -br -nolisten tcp 2>/dev/null")});
    if (!server_->wait_for_output("\n", 10)) return;
    // The server prints only the number and a newline, so "99\n" becomes ":99".
    std::string name = ":" + server_->output().substr(0, server_->output().find('\n'));
    // A printed number is not enough: name_ stays empty, and running() false, unless a client can
    // really connect.
    if (within(5, [&] { return Connection(name).display != nullptr; })) name_ = name;
}

// Under the leak checker the window's GL driver, unloaded before the check, shows as a leak
// of an unknown module; the programs' own leaks are checked headless.
Environment XDisplay::environment() const { return {"DISPLAY=" + name_, "ASAN_OPTIONS=detect_leaks=0"}; }

bool XDisplay::screenshot(Image* image) const {
    Connection server(name_);
    if (!server.display) return false;
    Window root = DefaultRootWindow(server.display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(server.display, root, &attributes)) return false;
    XImage* shot = XGetImage(server.display, root, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!shot) return false;
    image->width = attributes.width;
    image->height = attributes.height;
    image->rgb.resize(static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 3);
    uint8_t* out = image->rgb.data();
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            // The colours are picked out by the image's own masks, so the order in which the
            // server packs them does not matter.
            unsigned long pixel = XGetPixel(shot, x, y);
            *out++ = static_cast<uint8_t>(level(pixel, shot->red_mask));
            *out++ = static_cast<uint8_t>(level(pixel, shot->green_mask));
            *out++ = static_cast<uint8_t>(level(pixel, shot->blue_mask));
        }
    XDestroyImage(shot);
    return true;
}

// The number returned names a window in the server, so it stays usable from other connections
// after this one closes.
unsigned long XDisplay::find_window(const std::string& title) const {
    Connection x(name_);
    return x.display ? find(x.display, DefaultRootWindow(x.display), title) : 0;
}

bool XDisplay::window_place(const std::string& title, WindowPlace* place) const {
    Connection x(name_);
    Window window = x.display ? find(x.display, DefaultRootWindow(x.display), title) : 0;
    XWindowAttributes attributes;
    Window child;
    // A window's own attributes give its position relative to its parent, which may be a frame, so
    // its corner is translated to root coordinates instead.
    if (!window || !XGetWindowAttributes(x.display, window, &attributes) ||
        !XTranslateCoordinates(x.display, window, DefaultRootWindow(x.display), 0, 0, &place->x, &place->y, &child))
        return false;
    place->width = attributes.width;
    place->height = attributes.height;
    Atom type;
    int format;
    unsigned long count, left;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.display, window, XInternAtom(x.display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &left, &data) == Success && data && count == 4) {
        // Xlib hands over 32-bit items as an array of long, even where long has 64 bits. They come
        // as left, right, top, bottom; without the property, the caller's frame values stay.
        const long* extents = reinterpret_cast<const long*>(data);
        place->frame_left = static_cast<int>(extents[0]);
        place->frame_right = static_cast<int>(extents[1]);
        place->frame_top = static_cast<int>(extents[2]);
        place->frame_bottom = static_cast<int>(extents[3]);
    }
    if (data) XFree(data);
    return true;
}

// This is a request the program may answer in its own way, so true means that the message was
// sent, not that the window has closed.
bool XDisplay::close_window(const std::string& title) const {
    Connection x(name_);
    Window window = x.display ? find(x.display, DefaultRootWindow(x.display), title) : 0;
    if (!window) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x.display, "WM_PROTOCOLS", False);
    // Format 32 selects the long members of the event's data, where the protocol atom and the time
    // go.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    return XSendEvent(x.display, window, False, NoEventMask, &event) != 0;  // sent as the connection closes
}

// The manager runs its start-up command once it manages windows: a window mapped before
// then may never be.
bool XDisplay::start_window_manager() {
    // Call this only once the display is running, as the manager finds the server through the name
    // in environment().
    if (!have_program("openbox")) return false;
    window_manager_ = std::make_unique<Child>(
        Launch{.command = {"openbox", "--startup", "echo managing"}, .environment = environment()});
    return window_manager_->wait_for_output("managing\n", 20);
}

// Only the window goes; its program keeps its connection. True says that the request was issued,
// since an error from the server arrives later and is passed over.
bool XDisplay::destroy_window(const std::string& title) const {
    Connection x(name_);
    Window window = x.display ? find(x.display, DefaultRootWindow(x.display), title) : 0;
    return window && XDestroyWindow(x.display, window) != 0;
}

// Closes the whole connection of the program that made the window, so its other windows on that
// connection are lost as well.
bool XDisplay::kill_client(const std::string& title) const {
    Connection x(name_);
    Window window = x.display ? find(x.display, DefaultRootWindow(x.display), title) : 0;
    return window && XKillClient(x.display, window) != 0;
}

// The window is found here by exact title and handed over by number, so xdotool does not interpret
// the title. It waits for the focus before typing, or the key could reach another window.
bool XDisplay::send_key(const std::string& title, const std::string& key) const {
    unsigned long window = find_window(title);
    return window && run({.command = {"xdotool", "windowfocus", "--sync", std::to_string(window), "key", key},
                          .environment = environment()})
                             .status == 0;
}
