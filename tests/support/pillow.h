// Pillow (Debian's python3-pil) as a second independent decoder of the files this system
// writes. It keeps the first frame's colour map for the whole file: only the pixels of later
// frames are its own.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "bytes.h"

bool have_pillow();
// Every frame Pillow decodes from the file, in 24-bit colour, `frame_bytes` each; none when it
// refuses the file.
std::vector<Bytes> pillow_frames(const std::string& path, size_t frame_bytes);
