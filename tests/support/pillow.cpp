/*
 * Decodes an animation in a Python process of its own, which writes raw RGB frames to a temporary
 * file that is then read back and cut into pieces.
 */
#include "pillow.h"

#include <algorithm>

#include "child.h"
#include "files.h"

namespace {
// The system's own Python, which Debian's package serves.
const std::string PYTHON = "/usr/bin/python3";
// Seeking past the last frame raises EOFError, the normal end with status 0; another exception
// gives a failing status, and then no frames are returned.
const std::string FRAMES_SCRIPT = R"(
import sys
from PIL import Image
image = Image.open(sys.argv[1])
with open(sys.argv[2], "wb") as out:
    try:
        while True:
            out.write(image.convert("RGB").tobytes())
            image.seek(image.tell() + 1)
    except EOFError:
        pass
)";
}  // namespace

bool have_pillow() {
    return run({.command = {PYTHON, "-c", "import PIL.FliImagePlugin"}}).status == 0;
}

std::vector<Bytes> pillow_frames(const std::string& path, size_t frame_bytes) {
    TempFolder folder;
    std::string rgb = folder / "frames.rgb";
    if (run({.command = {PYTHON, "-c", FRAMES_SCRIPT, path, rgb}}).status != 0) return {};
    Bytes all = read_file(rgb);
    std::vector<Bytes> frames;
    // A remainder becomes a shorter last piece: 10 bytes cut by 4 give 4, 4 and 2.
    for (size_t at = 0; at < all.size(); at += frame_bytes)
        frames.emplace_back(all.begin() + static_cast<long>(at),
                            all.begin() + static_cast<long>(std::min(at + frame_bytes, all.size())));
    return frames;
}
