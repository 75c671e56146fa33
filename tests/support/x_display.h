// A real X display for one test: an X server of its own under Xvfb with a black root
// window, screenshots of it, and what tests do to its windows.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "child.h"

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const;  // 0xRRGGBB
};

// The smallest box holding every pixel that is not black: where the picture lies in a
// screenshot of the black root window.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};
Box lit_box(const Image& image);

// Where a window lies on the screen, and the frame a window manager put around it.
struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
    int frame_left = 0, frame_right = 0, frame_top = 0, frame_bottom = 0;
};

class XDisplay {
public:
    explicit XDisplay(const std::string& screen = "1280x1024");  // the server ends with it
    bool running() const { return !name_.empty(); }
    // For a program that is to open its window here.
    Environment environment() const;

    bool screenshot(Image* image) const;
    // The mapped window with this title, 0 when there is none.
    unsigned long find_window(const std::string& title) const;
    bool has_window(const std::string& title) const { return find_window(title) != 0; }
    bool window_place(const std::string& title, WindowPlace* place) const;
    // What a window manager does when the user closes a window: WM_DELETE_WINDOW.
    bool close_window(const std::string& title) const;
    // Focuses the window and types `key` (as xdotool names keys, "q", "ctrl+c").
    bool send_key(const std::string& title, const std::string& key) const;
    // Ways a window's display goes away under its program: the window destroyed, the
    // program's connection killed, the server ended.
    bool destroy_window(const std::string& title) const;
    bool kill_client(const std::string& title) const;
    void end_server() { server_.reset(); }
    // A window manager, as a desktop has: it takes a window to the whole screen when asked.
    bool start_window_manager();

private:
    std::unique_ptr<Child> server_;
    std::unique_ptr<Child> window_manager_;
    std::string name_;
};
