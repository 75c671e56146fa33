// FLC pictures of any size with their colour maps of 8-bit levels, as frames leave them, and
// FLC files read back the way this system's reader shows them.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "bytes.h"
#include "fli/screen.h"

struct FlcPicture {
    uint16_t width = 0, height = 0;
    Bytes pixels;  // rows back to back
    Bytes colours = Bytes(768, 0);
    bool operator==(const FlcPicture&) const = default;
};

// A black picture with a black colour map.
FlcPicture flc_picture(uint16_t width, uint16_t height);
// Row by row, at the screen's bytes_per_row.
void show(Screen* screen, const FlcPicture& picture);
FlcPicture flc_picture_of(const Screen* screen);
void PrintTo(const FlcPicture& picture, std::ostream* out);
// In 24-bit colour, as a decoder that shows 8-bit levels as they are gives it.
Bytes rgb_of(const FlcPicture& picture);

// `count` pictures, each following from the one before by one kind of change, so that every
// kind of frame the writer makes appears: noise, rectangles, every pixel changed, colours
// changed (unless `colours_change` is false), nothing changed, runs, single pixels at the
// rows' ends, scattered pixels, runs of four and a stray pixel, stripes.
std::vector<FlcPicture> changing_flc_pictures(uint16_t width, uint16_t height, size_t count, bool colours_change,
                                              uint32_t seed);

// The first `frames` frames of an FLC, each as the reader leaves its picture, starting from a
// black picture and colour map; fewer when a read fails. The machine is not reset: screens in
// the extender's blocks stay.
std::vector<FlcPicture> read_flc_pictures(const std::string& path, int frames);
