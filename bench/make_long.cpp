// Writes a long animation for measuring a whole file: shapes moving over a backdrop, with a
// cut to another backdrop and colour map now and then, and a few colours changed between.
//   make_long OUT.FLI [FRAMES [SPEED]]      (default 3000 frames at speed 1)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fli/screen.h"
#include "fliwrite/writer.h"

namespace {

constexpr int SCENE_FRAMES = 600;       // a cut to a new backdrop every 600 frames
constexpr int COLOUR_CHANGE_FRAMES = 150;  // and a few colours changed every 150

struct Shape {
    int x, y, dx, dy, width, height;
    bool round;
    uint8_t colour;
};

// Changed in place by move from frame to frame. With up to 7 added in draw, the colours run from
// 200 to 237, inside the range whose map entries main changes between cuts.
Shape shapes[] = {
    {10, 20, 3, 2, 48, 48, true, 200},
    {200, 120, -2, 1, 40, 28, false, 210},
    {100, 60, 4, -3, 24, 16, false, 220},
    {250, 30, -1, 2, 18, 18, true, 230},
};

// Every pattern stays within colours 32 to 95, clear of the shapes' colours. In the last one, the
// block at x 8, y 0 gives 7919 % 64 = 47, so colour 79.
uint8_t backdrop_pixel(int scene, int x, int y) {
    switch (scene % 5) {
    case 0: return static_cast<uint8_t>(32 + (x + y) / 6 % 64);
    case 1: return static_cast<uint8_t>(32 + ((x / 20 + y / 20) % 2) * 32 + y / 7 % 32);
    case 2: return static_cast<uint8_t>(32 + y / 4 % 64);
    case 3: return static_cast<uint8_t>(32 + ((x - 160) * (x - 160) + (y - 100) * (y - 100)) / 300 % 64);
    default: return static_cast<uint8_t>(32 + static_cast<uint32_t>((x / 8) * 7919 + (y / 8) * 104729) % 64);
    }
}

void set_scene_colours(uint8_t* map, int scene) {
    std::memset(map, 0, FLI_COLOUR_MAP_BYTES);
    for (int i = 0; i < 256; ++i) {
        map[3 * i] = static_cast<uint8_t>((i * (scene + 3)) % 64);
        map[3 * i + 1] = static_cast<uint8_t>((i * 5 + scene * 11) % 64);
        map[3 * i + 2] = static_cast<uint8_t>((63 - i + scene * 7) % 64);
    }
    map[0] = map[1] = map[2] = 0;  // colour 0 stays black
}

void move(Shape& s) {
    s.x += s.dx;
    s.y += s.dy;
    // The reversed step is added twice, once to undo the move and once to go inwards. For width
    // 48, x 271 steps to 274, whose right edge 322 passes 320; dx becomes -3 and x 268.
    if (s.x < 0 || s.x + s.width > FLI_WIDTH) s.dx = -s.dx, s.x += 2 * s.dx;
    if (s.y < 0 || s.y + s.height > FLI_HEIGHT) s.dy = -s.dy, s.y += 2 * s.dy;
}

// There is no clipping, so the shape must lie wholly on the screen, as move leaves it.
void draw(const Shape& s, uint8_t* pixels) {
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            // Distances from the centre are doubled to stay whole: width 48 gives -47 to 47. A
            // corner has 47 * 47 * 2 = 4418, above 48 * 48 = 2304, and is left out of a round
            // shape.
            int dx = 2 * x + 1 - s.width, dy = 2 * y + 1 - s.height;
            if (s.round && dx * dx + dy * dy > s.width * s.width) continue;
            pixels[(s.y + y) * FLI_WIDTH + s.x + x] = static_cast<uint8_t>(s.colour + (x + y) % 8);
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::printf("usage: make_long OUT.FLI [FRAMES [SPEED]]\n");
        return 2;
    }
    int frames = argc > 2 ? std::atoi(argv[2]) : 3000;
    uint16_t speed = static_cast<uint16_t>(argc > 3 ? std::atoi(argv[3]) : 1);
    // Text that is not a number reads as 0 and is refused here too.
    if (frames < 1 || frames > INT16_MAX) {
        std::printf("frames: 1 to %d\n", INT16_MAX);
        return 2;
    }
    Screen* current = screen_alloc_full();
    Screen* previous = screen_alloc_full();
    uint8_t* backdrop = static_cast<uint8_t*>(mem_alloc(FLI_PICTURE_BYTES));
    if (current == nullptr || previous == nullptr || backdrop == nullptr) return 1;
    FliHeader header;
    FliError result = fli_create(argv[1], &header, speed);
    if (result < 0) {
        std::printf("%s\n", fli_error_text(result));
        return 1;
    }
    uint16_t handle = static_cast<uint16_t>(result);
    for (int frame = 0; frame < frames && result >= 0; ++frame) {
        int scene = frame / SCENE_FRAMES;
        // Frame 0 counts as a cut, which fills the backdrop and map before their first use.
        if (frame % SCENE_FRAMES == 0) {
            for (int y = 0; y < FLI_HEIGHT; ++y)
                for (int x = 0; x < FLI_WIDTH; ++x) backdrop[y * FLI_WIDTH + x] = backdrop_pixel(scene, x, y);
            set_scene_colours(current->colour_map, scene);
        } else if (frame % COLOUR_CHANGE_FRAMES == 0) {
            for (int i = 200; i < 240; ++i) current->colour_map[3 * i] = static_cast<uint8_t>((current->colour_map[3 * i] + 9) % 64);
        }
        // Wipes out the shapes of the older frame that this screen still holds.
        copy_bytes(backdrop, current->pixels, FLI_PICTURE_BYTES);
        for (Shape& s : shapes) {
            move(s);
            draw(s, current->pixels);
        }
        result = fli_next_frame(handle, &header, current, frame ? previous : nullptr);
        Screen* written = current;
        current = previous;
        previous = written;
        // After the swap, current holds the map from a frame earlier. Without this copy, the
        // colours changed at frame 150 would be gone at 151 and back at 152.
        copy_bytes(previous->colour_map, current->colour_map, FLI_COLOUR_MAP_BYTES);
    }
    // Because of the swap, previous is the last frame written.
    if (result >= 0) result = fli_finish(handle, &header, previous, current);
    file_close(handle);
    if (result < 0) {
        std::printf("%s\n", fli_error_text(result));
        return 1;
    }
    return 0;
}
