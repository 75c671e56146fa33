/*
 * Brings a test's own picture and ffmpeg's decoding of a file to the same plain 24-bit form, the
 * latter by running ffmpeg as a child process and cutting its raw output into frames.
 */
#include "ffmpeg.h"

#include <algorithm>
#include <filesystem>

#include "child.h"
#include "files.h"

namespace {
const std::string FFMPEG = "/usr/bin/ffmpeg";
constexpr size_t FRAME_BYTES = 3 * FLI_PICTURE_BYTES;
}  // namespace

bool have_ffmpeg() { return std::filesystem::exists(FFMPEG); }

Bytes rgb_of(const Picture& picture) {
    Bytes rgb(FRAME_BYTES);
    for (size_t i = 0; i < FLI_PICTURE_BYTES; ++i)
        for (size_t c = 0; c < 3; ++c) {
            uint8_t v = picture.colours[3 * picture.pixels[i] + c];
            // The top two bits of a level fill the two low ones, so 63 becomes 252 | 3 = 255 and 0
            // stays 0.
            rgb[3 * i + c] = static_cast<uint8_t>(v << 2 | v >> 4);
        }
    return rgb;
}

// `frame_bytes` is the step of the loop below and must be above 0. A run that is ended by its
// timeout gives no frames either.
std::vector<Bytes> ffmpeg_frames(const std::string& path, size_t frame_bytes) {
    TempFolder folder;
    std::string rgb = folder / "frames.rgb";
    if (run({.command = {FFMPEG, "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", rgb}}).status != 0)
        return {};
    Bytes all = read_file(rgb);
    std::vector<Bytes> frames;
    for (size_t at = 0; at < all.size(); at += frame_bytes)  // a last frame cut short is kept as it is
        frames.emplace_back(all.begin() + static_cast<long>(at),
                            all.begin() + static_cast<long>(std::min(at + frame_bytes, all.size())));
    return frames;
}
