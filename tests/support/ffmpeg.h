// ffmpeg as an independent decoder of the files this system writes.
#pragma once
#include <string>
#include <vector>

#include "bytes.h"
#include "picture.h"

bool have_ffmpeg();
// The picture in 24-bit colour as ffmpeg shows it, each 6-bit level v as (v << 2) | (v >> 4).
Bytes rgb_of(const Picture& picture);
// Every frame ffmpeg decodes from the file, the ring frame too, as 24-bit colour, of an FLI's
// size unless `frame_bytes` says otherwise; none when it refuses the file.
std::vector<Bytes> ffmpeg_frames(const std::string& path, size_t frame_bytes = 3 * FLI_PICTURE_BYTES);
