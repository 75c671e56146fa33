#include "fliwrite/writer.h"

#include "fli/read.h"
#include "fliwrite/byte_run.h"
#include "fliwrite/colours.h"
#include "fliwrite/flc_frame.h"
#include "fliwrite/frame_parts.h"
#include "fliwrite/line_delta.h"

namespace {

// The encoders take pictures of the frame's size; from any other screen they would read
// outside its pixels. An FLC's screens may be the display, whose rows lie further apart than
// the picture is wide. Only the byte-run kind does without a previous screen.
bool screens_take_frame(const FliHeader* header, const Screen* current, const Screen* previous, uint16_t kind) {
    if (!fli_is_flc(header)) {
        if (!screen_has_size(current, FLI_WIDTH, FLI_HEIGHT)) return false;
        if (previous == nullptr) return kind == FLI_CHUNK_BYTE_RUN;
        return screen_has_size(previous, FLI_WIDTH, FLI_HEIGHT);
    }
    if (!flc_frame_fits(header->width, header->height)) return false;
    if (!screen_holds(current, header->width, header->height)) return false;
    if (previous == nullptr) return kind == FLI_CHUNK_BYTE_RUN;
    return screen_holds(previous, header->width, header->height);
}

// The kind of a frame that carries what differs from the frame before.
uint16_t delta_kind(const FliHeader* header) {
    return fli_is_flc(header) ? FLC_CHUNK_WORD_DELTA : FLI_CHUNK_LINE_DELTA;
}

FliError write_header(uint16_t handle, const FliHeader* header) {
    uint8_t bytes[FLI_HEADER_BYTES];
    fli_header_to_bytes(header, bytes);
    return file_transfer(handle, bytes, FLI_HEADER_BYTES, FILE_WRITE) == FLI_HEADER_BYTES ? FLI_OK
                                                                                        : FLI_ERR_WRITE;
}

// Creates the file and writes the fresh header; the fields beside the kind's own are 0.
FliError create(const char* path, FliHeader* header, uint16_t magic, uint16_t width, uint16_t height, uint32_t speed) {
    uint16_t handle = file_create(path);
    if (handle == 0) return FLI_ERR_CANT_CREATE;
    zero_bytes(header, sizeof *header);
    header->size = FLI_HEADER_BYTES;
    header->magic = magic;
    header->width = width;
    header->height = height;
    header->depth = 8;
    header->speed = speed;
    if (magic == FLC_MAGIC) header->aspect_x = header->aspect_y = 1;
    if (write_header(handle, header) != FLI_OK) {
        file_close(handle);
        return FLI_ERR_WRITE;
    }
    return static_cast<FliError>(handle);
}

}  // namespace

FliError fli_create(const char* path, FliHeader* header, uint16_t speed) {
    return create(path, header, FLI_MAGIC, FLI_WIDTH, FLI_HEIGHT, speed);
}

FliError flc_create(const char* path, FliHeader* header, uint16_t width, uint16_t height, uint32_t milliseconds) {
    if (!flc_frame_fits(width, height)) return FLI_ERR_RESOLUTION;
    return create(path, header, FLC_MAGIC, width, height, milliseconds);
}


uint32_t fli_assemble_frame(uint8_t* buffer, const uint8_t* previous_pixels,
                            const uint8_t* previous_colours, const uint8_t* current_pixels,
                            const uint8_t* current_colours, uint16_t kind) {
    int16_t chunk_count = 0;
    const bool byte_run = kind == FLI_CHUNK_BYTE_RUN;

    uint8_t* chunk = buffer + FLI_FRAME_HEADER_BYTES;
    uint8_t* data = chunk + FLI_CHUNK_HEADER_BYTES;
    uint8_t* end = byte_run ? encode_all_colours(data, current_colours)
                            : padded(data, encode_colour_delta_unpadded(previous_colours, current_colours, data, 256));
    uint32_t size = static_cast<uint32_t>(end - chunk);
    if (size != EMPTY_CHUNK) {
        put_chunk_header(chunk, size, FLI_CHUNK_COLOURS);
        ++chunk_count;
        chunk = end;
    }

    data = chunk + FLI_CHUNK_HEADER_BYTES;
    end = byte_run ? encode_byte_run_unpadded(current_pixels, data, FLI_WIDTH, FLI_HEIGHT)
                   : encode_line_delta_unpadded(previous_pixels, current_pixels, data, FLI_WIDTH, FLI_HEIGHT);
    if (end != nullptr) end = padded(data, end);
    uint8_t* frame_end = chunk;
    if (end == nullptr) {
        copy_words(current_pixels, data, FLI_PICTURE_BYTES / 2);
        put_chunk_header(chunk, FLI_RAW_COPY_CHUNK_BYTES, FLI_CHUNK_RAW_COPY);
        ++chunk_count;
        frame_end = chunk + FLI_RAW_COPY_CHUNK_BYTES;
    } else if (end - chunk != EMPTY_CHUNK) {
        put_chunk_header(chunk, static_cast<uint32_t>(end - chunk), kind);
        ++chunk_count;
        frame_end = end;
    }

    return put_frame_header(buffer, frame_end, chunk_count);
}

FliError fli_write_frame(uint16_t handle, FliHeader* header, const Screen* current,
                         const Screen* previous, uint16_t kind, int16_t count_increment) {
    if (header->flags == FLI_FLAGS_FINISHED) return FLI_ERR_FINISHED;
    if (!screens_take_frame(header, current, previous, kind)) return FLI_ERR_RESOLUTION;
    const bool flc = fli_is_flc(header);
    const uint32_t capacity = flc ? flc_frame_buffer_bytes(header->width, header->height) : FLI_FRAME_BUFFER_BYTES;
    auto* buffer = static_cast<uint8_t*>(mem_alloc_any(capacity));  // an FLC's may pass one 64 KB block
    if (buffer == nullptr) return FLI_ERR_NO_MEMORY;
    uint32_t length;
    if (flc) {
        length = flc_assemble_frame(buffer, previous, current, kind);
    } else {
        const uint8_t* previous_pixels = previous != nullptr ? previous->pixels : nullptr;
        const uint8_t* previous_colours = previous != nullptr ? previous->colour_map : nullptr;
        length = fli_assemble_frame(buffer, previous_pixels, previous_colours, current->pixels, current->colour_map,
                                    kind);
    }
    FliError result = fli_append_frame(handle, header, buffer, length, count_increment);
    mem_free_any(buffer, capacity);
    return result;
}

FliError fli_append_frame(uint16_t handle, FliHeader* header, const uint8_t* frame, uint32_t length,
                          int16_t count_increment) {
    if (header->flags == FLI_FLAGS_FINISHED) return FLI_ERR_FINISHED;
    // A write only reads the buffer it is given.
    int32_t written = file_transfer(handle, const_cast<uint8_t*>(frame), static_cast<int32_t>(length), FILE_WRITE);
    if (written != static_cast<int32_t>(length)) {
        // A frame not on the disk whole is not counted, and the next one is written over it:
        // the header's size is where this one began.
        file_seek(handle, static_cast<int32_t>(header->size), 0);
        return FLI_ERR_WRITE;
    }
    header->size += length;
    header->frame_count = static_cast<int16_t>(header->frame_count + count_increment);
    return FLI_OK;
}

FliError fli_next_frame(uint16_t handle, FliHeader* header, const Screen* current,
                        const Screen* previous) {
    uint16_t kind = header->frame_count == 0 ? uint16_t{FLI_CHUNK_BYTE_RUN} : delta_kind(header);
    return fli_write_frame(handle, header, current, previous, kind, 1);
}

FliError fli_finish(uint16_t handle, FliHeader* header, const Screen* last, Screen* first) {
    if (header->flags == FLI_FLAGS_FINISHED) return FLI_ERR_FINISHED;
    if (!screens_take_frame(header, first, last, delta_kind(header))) return FLI_ERR_RESOLUTION;
    int32_t end = file_tell(handle);
    if (file_seek(handle, FLI_HEADER_BYTES, 0) < 0) return FLI_ERR_SEEK;
    // Frame 1 is of byte-run kind: whatever `first` held, it now holds the first picture.
    FliError result = fli_read_frame_of(header, handle, first, 0);
    if (result < 0) return result;
    // Frame 2 follows frame 1: the ring frame, in a file of one frame.
    int32_t second = file_tell(handle);
    if (file_seek(handle, end, 0) < 0) return FLI_ERR_SEEK;
    result = fli_write_frame(handle, header, first, last, delta_kind(header), 0);
    if (result < 0) return result;
    if (file_seek(handle, 0, 0) < 0) return FLI_ERR_SEEK;
    header->flags = FLI_FLAGS_FINISHED;
    if (fli_is_flc(header)) {
        header->first_frame = FLI_HEADER_BYTES;
        header->second_frame = static_cast<uint32_t>(second);
    }
    return write_header(handle, header);
}
