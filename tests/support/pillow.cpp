#include "pillow.h"

#include "child.h"
#include "files.h"

namespace {
const std::string PYTHON = "/usr/bin/python3";

// Writes every frame in turn to a file as 24-bit colour; exits nonzero when Pillow refuses one.
const std::string FRAMES_SCRIPT = R"(
import sys
from PIL import Image
image = Image.open(sys.argv[1])
with open(sys.argv[2], "wb") as out:
    while True:
        out.write(image.convert("RGB").tobytes())
        try:
            image.seek(image.tell() + 1)
        except EOFError:
            break
)";
}  // namespace

bool have_pillow() {
    return run({.command = {PYTHON, "-c", "import PIL.FliImagePlugin"}}).status == 0;
}

std::vector<Bytes> pillow_frames(const std::string& path, uint16_t width, uint16_t height) {
    TempFolder folder;
    std::string rgb = folder / "frames.rgb";
    if (run({.command = {PYTHON, "-c", FRAMES_SCRIPT, path, rgb}}).status != 0) return {};
    return pieces(read_file(rgb), 3 * size_t{width} * height);
}
