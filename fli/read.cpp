#include "fli/read.h"

#include "fli/decode.h"

FliError fli_open(const char* path, FliHeader* header) {
    uint16_t handle = file_open(path, 0);
    if (handle == 0) return FLI_ERR_NOT_FOUND;
    uint8_t bytes[FLI_HEADER_BYTES];
    if (file_transfer(handle, bytes, FLI_HEADER_BYTES, FILE_READ) == FLI_HEADER_BYTES) {
        fli_header_from_bytes(bytes, header);
        if (header->magic == FLI_MAGIC) return static_cast<FliError>(handle);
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
