#include "fliwrite/writer.h"

#include "fli/read.h"
#include "fliwrite/byte_run.h"
#include "fliwrite/colours.h"
#include "fliwrite/line_delta.h"

namespace {

constexpr uint32_t EMPTY_CHUNK = FLI_CHUNK_HEADER_BYTES + 2;

void put_chunk_header(uint8_t* chunk, uint32_t size, uint16_t type) {
    FliChunkHeader header{size, type};
    fli_chunk_header_to_bytes(&header, chunk);
}

// The encoders take pictures of the frame's size; from any other screen they would read
// outside its pixels. Only the byte-run kind does without a previous screen.
bool screens_take_frame(const Screen* current, const Screen* previous, uint16_t kind) {
    if (!screen_has_size(current, FLI_WIDTH, FLI_HEIGHT)) return false;
    if (previous == nullptr) return kind == FLI_CHUNK_BYTE_RUN;
    return screen_has_size(previous, FLI_WIDTH, FLI_HEIGHT);
}

FliError write_header(uint16_t handle, const FliHeader* header) {
    uint8_t bytes[FLI_HEADER_BYTES];
    fli_header_to_bytes(header, bytes);
    return file_transfer(handle, bytes, FLI_HEADER_BYTES, FILE_WRITE) == FLI_HEADER_BYTES ? FLI_OK
                                                                                        : FLI_ERR_WRITE;
}

}  // namespace

FliError fli_create(const char* path, FliHeader* header, uint16_t speed) {
    uint16_t handle = file_create(path);
    if (handle == 0) return FLI_ERR_CANT_CREATE;
    zero_bytes(header, sizeof *header);
    header->size = FLI_HEADER_BYTES;
    header->magic = FLI_MAGIC;
    header->width = FLI_WIDTH;
    header->height = FLI_HEIGHT;
    header->depth = 8;
    header->speed = speed;
    if (write_header(handle, header) != FLI_OK) {
        file_close(handle);
        return FLI_ERR_WRITE;
    }
    return static_cast<FliError>(handle);
}

uint32_t fli_assemble_frame(uint8_t* buffer, const uint8_t* previous_pixels,
                            const uint8_t* previous_colours, const uint8_t* current_pixels,
                            const uint8_t* current_colours, uint16_t kind) {
    int16_t chunk_count = 0;
    const bool byte_run = kind == FLI_CHUNK_BYTE_RUN;

    uint8_t* chunk = buffer + FLI_FRAME_HEADER_BYTES;
    uint8_t* data = chunk + FLI_CHUNK_HEADER_BYTES;
    uint8_t* end = byte_run ? encode_all_colours(data, current_colours)
                            : encode_colour_delta(previous_colours, current_colours, data, 256);
    uint32_t size = static_cast<uint32_t>(end - chunk);
    if (size != EMPTY_CHUNK) {
        put_chunk_header(chunk, size, FLI_CHUNK_COLOURS);
        ++chunk_count;
        chunk = end;
    }

    data = chunk + FLI_CHUNK_HEADER_BYTES;
    end = byte_run ? encode_byte_run(current_pixels, data, FLI_WIDTH, FLI_HEIGHT)
                   : encode_line_delta(previous_pixels, current_pixels, data, FLI_WIDTH, FLI_HEIGHT);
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

    FliFrameHeader header{};
    header.size = static_cast<uint32_t>(frame_end - buffer);
    header.magic = FLI_FRAME_MAGIC;
    header.chunk_count = chunk_count;
    fli_frame_header_to_bytes(&header, buffer);
    return header.size;
}

FliError fli_write_frame(uint16_t handle, FliHeader* header, const Screen* current,
                         const Screen* previous, uint16_t kind, int16_t count_increment) {
    if (header->flags == FLI_FLAGS_FINISHED) return FLI_ERR_FINISHED;
    if (!screens_take_frame(current, previous, kind)) return FLI_ERR_RESOLUTION;
    auto* buffer = static_cast<uint8_t*>(mem_alloc(FLI_FRAME_BUFFER_BYTES));
    if (buffer == nullptr) return FLI_ERR_NO_MEMORY;
    // The encoders count pad bytes without writing them; a cleared buffer makes them 0,
    // so the same pictures always give the same file.
    zero_words(buffer, FLI_FRAME_BUFFER_BYTES / 2);
    const uint8_t* previous_pixels = previous != nullptr ? previous->pixels : nullptr;
    const uint8_t* previous_colours = previous != nullptr ? previous->colour_map : nullptr;
    uint32_t length = fli_assemble_frame(buffer, previous_pixels, previous_colours, current->pixels,
                                         current->colour_map, kind);
    FliError result = fli_append_frame(handle, header, buffer, length, count_increment);
    mem_free(buffer);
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
    uint16_t kind = header->frame_count == 0 ? FLI_CHUNK_BYTE_RUN : FLI_CHUNK_LINE_DELTA;
    return fli_write_frame(handle, header, current, previous, kind, 1);
}

FliError fli_finish(uint16_t handle, FliHeader* header, const Screen* last, Screen* first) {
    if (header->flags == FLI_FLAGS_FINISHED) return FLI_ERR_FINISHED;
    if (!screens_take_frame(first, last, FLI_CHUNK_LINE_DELTA)) return FLI_ERR_RESOLUTION;
    int32_t end = file_tell(handle);
    if (file_seek(handle, FLI_HEADER_BYTES, 0) < 0) return FLI_ERR_SEEK;
    // Frame 1 is of byte-run kind: whatever `first` held, it now holds the first picture.
    FliError result = fli_read_frame(handle, first, 0);
    if (result < 0) return result;
    if (file_seek(handle, end, 0) < 0) return FLI_ERR_SEEK;
    result = fli_write_frame(handle, header, first, last, FLI_CHUNK_LINE_DELTA, 0);
    if (result < 0) return result;
    if (file_seek(handle, 0, 0) < 0) return FLI_ERR_SEEK;
    header->flags = FLI_FLAGS_FINISHED;
    return write_header(handle, header);
}
