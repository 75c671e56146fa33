#include "ffmpeg.h"

#include <filesystem>

#include "child.h"
#include "files.h"

namespace {
const std::string FFMPEG = "/usr/bin/ffmpeg";
}  // namespace

bool have_ffmpeg() { return std::filesystem::exists(FFMPEG); }

Bytes rgb_of(const Picture& picture) {
    Bytes rgb(3 * FLI_PICTURE_BYTES);
    for (size_t i = 0; i < FLI_PICTURE_BYTES; ++i)
        for (size_t c = 0; c < 3; ++c) {
            uint8_t v = picture.colours[3 * picture.pixels[i] + c];
            rgb[3 * i + c] = static_cast<uint8_t>(v << 2 | v >> 4);
        }
    return rgb;
}

std::vector<Bytes> ffmpeg_frames(const std::string& path, uint16_t width, uint16_t height) {
    TempFolder folder;
    std::string rgb = folder / "frames.rgb";
    if (run({.command = {FFMPEG, "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", rgb}}).status != 0)
        return {};
    return pieces(read_file(rgb), 3 * size_t{width} * height);  // a last frame cut short as it is
}
