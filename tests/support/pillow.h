// Pillow (Debian's python3-pil) as a second independent decoder of FLI and FLC files. It takes
// the colour map of frame 1 for every frame and shows 6-bit levels as v << 2, so it witnesses
// pixels, and colours only of files whose colour map frame 1 sets once, in 8 bits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

bool have_pillow();
// The counted frames Pillow decodes from a file of pictures of `width` by `height`, as 24-bit
// colour; none when it refuses any of them.
std::vector<Bytes> pillow_frames(const std::string& path, uint16_t width, uint16_t height);
