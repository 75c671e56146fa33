// Writing an FLI or FLC file: a fresh header, one frame per picture (the first as byte runs,
// the others as deltas against the picture before: line deltas in an FLI, word-oriented ones
// in an FLC), then the ring frame back to the first picture and the final header. The calls
// after the create take the kind of file from the header.
#pragma once
#include <cstdint>

#include "fli/file.h"
#include "fli/format.h"
#include "fli/screen.h"

// The file's handle, or -4 or -9. The caller keeps `header` until fli_finish.
FliError fli_create(const char* path, FliHeader* header, uint16_t speed);
// An FLC of pictures of `width` by `height`, `milliseconds` a frame: the handle, -4 or -9, or
// -7 before anything is made for a size of 0 or one whose frames a reader would not hold.
FliError flc_create(const char* path, FliHeader* header, uint16_t width, uint16_t height, uint32_t milliseconds);
// Appends the next counted frame: byte-run kind for the first, the file's delta kind after it.
FliError fli_next_frame(uint16_t handle, FliHeader* header, const Screen* current,
                        const Screen* previous);
// `kind` is the byte-run kind (15), for which `previous` may be null, or the file's delta
// kind: 12 in an FLI, 7 in an FLC (which takes any kind but 15 as 7). An FLC's screens may be
// the display, its rows further apart than the picture is wide. 0, or -2, -7 (a screen not of
// the frame's size), -9 (the frame is not counted) or -11 (the header is finished); on every
// error the header is as it was.
FliError fli_write_frame(uint16_t handle, FliHeader* header, const Screen* current,
                         const Screen* previous, uint16_t kind, int16_t count_increment);
// Appends a frame that fli_assemble_frame built, `length` bytes, as fli_write_frame appends its
// own: for frames assembled elsewhere, on other cores. 0, or -9 or -11 as there.
FliError fli_append_frame(uint16_t handle, FliHeader* header, const uint8_t* frame, uint32_t length,
                          int16_t count_increment);
// Appends the ring frame from `last` to frame 1 (read back into `first`) and rewrites the
// header; after it every call on the header returns -11. The caller closes the file.
FliError fli_finish(uint16_t handle, FliHeader* header, const Screen* last, Screen* first);

// Builds one frame in `buffer` (FLI_FRAME_BUFFER_BYTES) and returns its length; every byte of
// the frame is written, pad bytes 0, whatever the buffer held. The previous pixels and colour
// map may be null for the byte-run kind.
uint32_t fli_assemble_frame(uint8_t* buffer, const uint8_t* previous_pixels,
                            const uint8_t* previous_colours, const uint8_t* current_pixels,
                            const uint8_t* current_colours, uint16_t kind);

constexpr uint32_t FLI_COLOUR_MAP_CHUNK_BYTES = FLI_CHUNK_HEADER_BYTES + COLOUR_MAP_DATA;
constexpr uint32_t FLI_RAW_COPY_CHUNK_BYTES = FLI_CHUNK_HEADER_BYTES + FLI_PICTURE_BYTES;
// The largest frame: its header, a whole colour map and a raw copy of the picture.
constexpr uint16_t FLI_FRAME_BUFFER_BYTES =
    FLI_FRAME_HEADER_BYTES + FLI_COLOUR_MAP_CHUNK_BYTES + FLI_RAW_COPY_CHUNK_BYTES;
constexpr uint16_t FLI_FLAGS_FINISHED = 3;
