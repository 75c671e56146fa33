// Pictures with their colour maps, as frames leave them, and files read back the way this
// system's reader shows them.
#pragma once
#include <string>
#include <vector>

#include "bytes.h"
#include "fli/format.h"
#include "fli/screen.h"

struct Picture {
    Bytes pixels = Bytes(FLI_PICTURE_BYTES, 0);
    Bytes colours = Bytes(FLI_COLOUR_MAP_BYTES, 0);
    bool operator==(const Picture&) const = default;
};

// The picture with its even rows in colour 0.
Picture blanked(Picture picture);

void show(Screen* screen, const Picture& picture);
Picture picture_of(const Screen* screen);

// The first `frames` frames of a file, each as the reader leaves the picture, starting from
// a black picture and the display's colour map; fewer when a read fails.
std::vector<Picture> read_pictures(const std::string& path, int frames);

// The first `frames` frames of an FLI or an FLC as this system's reader leaves them, in 24-bit
// colour (an FLI's 6-bit levels v as (v << 2) | (v >> 4)), from a black picture and colour
// map as an independent decoder starts; fewer when a read fails.
std::vector<Bytes> read_rgb_frames(const std::string& path, int frames);
