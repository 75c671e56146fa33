#include "fli/read.h"

#include "fli/decode.h"
#include "fli/decode_flc.h"

namespace {
constexpr uint8_t FROM_HERE = 1;

// Where an FLC's frames start: at the offset its header gives when a frame or the prefix lies
// there, else right after the header, where readers that do not look at the offset find them.
int32_t first_flc_frame(uint16_t handle, const FliHeader* header) {
    uint32_t offset = header->first_frame;
    if (offset < FLI_HEADER_BYTES || offset > INT32_MAX) return FLI_HEADER_BYTES;
    uint8_t bytes[FLI_CHUNK_HEADER_BYTES];
    if (file_seek(handle, static_cast<int32_t>(offset), 0) < 0 ||
        file_transfer(handle, bytes, FLI_CHUNK_HEADER_BYTES, FILE_READ) != FLI_CHUNK_HEADER_BYTES)
        return FLI_HEADER_BYTES;
    uint16_t type = read_u16(bytes + 4);
    return type == FLI_FRAME_MAGIC || type == FLC_PREFIX_MAGIC ? static_cast<int32_t>(offset) : FLI_HEADER_BYTES;
}

// An FLC shows pictures of 8 bits a pixel, of some size.
bool flc_opens(uint16_t handle, const FliHeader* header) {
    if (header->depth != 8 || header->width == 0 || header->height == 0) return false;
    int32_t first = first_flc_frame(handle, header);
    return file_seek(handle, first, 0) == first;
}

// The header of the next frame of an FLC, past the frame-level chunks that are no frame: as
// a frame header's first six bytes are a chunk header, such a chunk is passed over by its size.
FliError next_flc_frame(uint16_t handle, FliFrameHeader* header) {
    for (;;) {
        uint8_t bytes[FLI_FRAME_HEADER_BYTES];
        if (file_transfer(handle, bytes, FLI_FRAME_HEADER_BYTES, FILE_READ) != FLI_FRAME_HEADER_BYTES) {
            return FLI_ERR_SHORT_FILE;
        }
        fli_frame_header_from_bytes(bytes, header);
        if (header->magic == FLI_FRAME_MAGIC) return header->size < FLI_FRAME_HEADER_BYTES ? FLI_ERR_SHORT_FILE : FLI_OK;
        if (header->size < FLI_CHUNK_HEADER_BYTES || header->size > INT32_MAX) return FLI_ERR_DAMAGED;
        int32_t rest = static_cast<int32_t>(header->size) - FLI_FRAME_HEADER_BYTES;  // back, for a chunk below 16 bytes
        if (file_seek(handle, rest, FROM_HERE) < 0) return FLI_ERR_SHORT_FILE;
    }
}
}  // namespace

FliError fli_open(const char* path, FliHeader* header) {
    uint16_t handle = file_open(path, 0);
    if (handle == 0) return FLI_ERR_NOT_FOUND;
    uint8_t bytes[FLI_HEADER_BYTES];
    if (file_transfer(handle, bytes, FLI_HEADER_BYTES, FILE_READ) == FLI_HEADER_BYTES) {
        fli_header_from_bytes(bytes, header);
        if (header->magic == FLI_MAGIC) return static_cast<FliError>(handle);
        if (header->magic == FLC_MAGIC && flc_opens(handle, header)) return static_cast<FliError>(handle);
    }
    file_close(handle);
    return FLI_ERR_BAD_TYPE;
}

FliError fli_read_frame(uint16_t handle, Screen* screen, uint16_t show) {
    // Refused before anything is read, so that the file is still at the frame.
    if (!screen_has_size(screen, FLI_WIDTH, FLI_HEIGHT)) return FLI_ERR_RESOLUTION;
    uint8_t bytes[FLI_FRAME_HEADER_BYTES];
    if (file_transfer(handle, bytes, FLI_FRAME_HEADER_BYTES, FILE_READ) != FLI_FRAME_HEADER_BYTES) {
        return FLI_ERR_SHORT_FILE;
    }
    FliFrameHeader header;
    fli_frame_header_from_bytes(bytes, &header);
    if (header.magic != FLI_FRAME_MAGIC) return FLI_ERR_DAMAGED;
    // A size too small for its own header cannot be the frame that follows.
    if (header.size < FLI_FRAME_HEADER_BYTES) return FLI_ERR_SHORT_FILE;
    if (header.size > FLI_FRAME_MAX) return FLI_ERR_NO_MEMORY;

    uint16_t length = static_cast<uint16_t>(header.size - FLI_FRAME_HEADER_BYTES);
    if (length == 0) return FLI_OK;
    uint8_t* data = static_cast<uint8_t*>(mem_alloc(length));
    if (data == nullptr) return FLI_ERR_NO_MEMORY;
    if (file_transfer(handle, data, length, FILE_READ) != length) {
        mem_free(data);
        return FLI_ERR_SHORT_FILE;
    }
    decode_frame(screen, &header, data, show);
    mem_free(data);
    return FLI_OK;
}

FliError fli_display_frame(uint16_t handle) {
    return fli_read_frame(handle, &display_screen, 1);
}

FliError flc_read_frame(uint16_t handle, Screen* screen, uint16_t show) {
    if (screen == nullptr || !screen_holds(screen, screen->width, screen->height)) return FLI_ERR_RESOLUTION;
    FliFrameHeader header;
    FliError result = next_flc_frame(handle, &header);
    if (result < 0) return result;
    uint32_t length = header.size - FLI_FRAME_HEADER_BYTES;
    if (length == 0) return FLI_OK;
    if (length > FLC_FRAME_DATA_MAX) return FLI_ERR_NO_MEMORY;
    uint8_t* data = static_cast<uint8_t*>(mem_alloc_any(length));
    if (data == nullptr) return FLI_ERR_NO_MEMORY;
    int32_t got = file_transfer(handle, data, static_cast<int32_t>(length), FILE_READ);
    if (got + 1 == static_cast<int32_t>(length) && length % 2 == 0) {
        data[got] = 0;  // the last frame's pad byte, which files leave out
    } else if (got != static_cast<int32_t>(length)) {
        mem_free_any(data, length);
        return FLI_ERR_SHORT_FILE;
    }
    decode_flc_frame(screen, &header, data, length, show);
    mem_free_any(data, length);
    return FLI_OK;
}

FliError flc_display_frame(uint16_t handle) {
    return flc_read_frame(handle, &display_screen, 1);
}

FliError fli_read_frame_of(const FliHeader* header, uint16_t handle, Screen* screen, uint16_t show) {
    if (!fli_is_flc(header)) return fli_read_frame(handle, screen, show);
    // Onto a screen of another size the frame's rows would fall in the wrong places.
    if (!screen_holds(screen, fli_picture_width(header), fli_picture_height(header))) return FLI_ERR_RESOLUTION;
    return flc_read_frame(handle, screen, show);
}
