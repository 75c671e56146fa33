// Writes the bundled sample animation: a ball bouncing and a bar sliding across diagonal
// stripes whose colours cycle. Colour 0 stays black, so blanked rows show black.
//   make_sample OUT.FLI
#include <cstdio>
#include <cstdlib>

#include "fli/screen.h"
#include "fliwrite/writer.h"

namespace {

constexpr int FRAMES = 100;
constexpr uint16_t SPEED = 4;  // about 56 ms a frame

constexpr int STRIPE_FIRST = 32;  // 64 entries whose colours move one place each frame
constexpr int STRIPE_COLOURS = 64;
constexpr int STRIPE_WIDTH = 6;
constexpr int BALL_FIRST = 128;  // 16 shades, dark at the rim
// The screen shows 320x200 at 4:3, each pixel 1.2 times as tall as wide (6 to 5): a round
// ball is 26 rows high from its middle and 31 columns wide.
constexpr int BALL_RADIUS = 26;
constexpr int BALL_HALF_WIDTH = BALL_RADIUS * 6 / 5;
constexpr int BAR_COLOUR = 250;

void set_colour(Screen* screen, int index, int red, int green, int blue) {
    screen->colour_map[index * 3] = static_cast<uint8_t>(red);
    screen->colour_map[index * 3 + 1] = static_cast<uint8_t>(green);
    screen->colour_map[index * 3 + 2] = static_cast<uint8_t>(blue);
}

// A wave of blue to cyan across the stripes, shifted by `phase` entries.
void set_colours(Screen* screen, int phase) {
    zero_bytes(screen->colour_map, FLI_COLOUR_MAP_BYTES);
    for (int i = 0; i < STRIPE_COLOURS; ++i) {
        int wave = (i + phase) % STRIPE_COLOURS;
        int level = wave < 32 ? wave : 63 - wave;  // 0 up to 31 and down again
        set_colour(screen, STRIPE_FIRST + i, 4 + level / 4, 8 + level, 24 + level);
    }
    for (int i = 0; i < 16; ++i) set_colour(screen, BALL_FIRST + i, 63 - i * 3, 20 - i, 8);
    set_colour(screen, BAR_COLOUR, 63, 56, 10);
}

int ball_position(int frame, int span, int period) {
    int t = frame * 2 * span / period % (2 * span);  // there and back
    return t < span ? t : 2 * span - t;
}

void draw(Screen* screen, int frame) {
    int ball_x = BALL_HALF_WIDTH + ball_position(frame, FLI_WIDTH - 2 * BALL_HALF_WIDTH - 1, 50);
    int ball_y = BALL_RADIUS + ball_position(frame, FLI_HEIGHT - 2 * BALL_RADIUS - 1, 100);
    int bar_left = frame * 3;
    for (int y = 0; y < FLI_HEIGHT; ++y) {
        uint8_t* row = screen->pixels + y * FLI_WIDTH;
        for (int x = 0; x < FLI_WIDTH; ++x) {
            // The distance as the screen shows it, in sixths of a row.
            int dx = 5 * (x - ball_x), dy = 6 * (y - ball_y);
            int distance_squared = dx * dx + dy * dy;
            constexpr int RIM = 6 * BALL_RADIUS * 6 * BALL_RADIUS;
            if (distance_squared <= RIM)
                row[x] = static_cast<uint8_t>(BALL_FIRST + 15 * distance_squared / RIM);
            else if (y >= 160 && y < 176 && x >= bar_left && x < bar_left + 24)
                row[x] = BAR_COLOUR;
            else
                row[x] = static_cast<uint8_t>(STRIPE_FIRST + (x + y) / STRIPE_WIDTH % STRIPE_COLOURS);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: make_sample OUT.FLI\n");
        return 2;
    }
    Screen* current = screen_alloc_full();
    Screen* previous = screen_alloc_full();
    if (current == nullptr || previous == nullptr) return 1;
    FliHeader header;
    FliError result = fli_create(argv[1], &header, SPEED);
    if (result < 0) {
        std::printf("%s\n", fli_error_text(result));
        return 1;
    }
    uint16_t handle = static_cast<uint16_t>(result);
    for (int frame = 0; frame < FRAMES && result >= 0; ++frame) {
        set_colours(current, frame % STRIPE_COLOURS);
        draw(current, frame);
        result = fli_next_frame(handle, &header, current, previous);
        screen_copy(current, previous);
    }
    if (result >= 0) result = fli_finish(handle, &header, current, previous);
    file_close(handle);
    screen_free(current);
    screen_free(previous);
    if (result < 0) {
        file_delete(argv[1]);
        std::printf("%s\n", fli_error_text(result));
        return 1;
    }
    return 0;
}
