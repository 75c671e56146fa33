// File access through DOS's file-handle services, and the library's result codes.
#pragma once
#include <cstdint>

// 0 and positive: success (a positive value may be a file handle); -1 to -12: errors.
typedef int16_t FliError;
enum : FliError {
    FLI_OK = 0,
    FLI_ERR_UNKNOWN = -1,
    FLI_ERR_NO_MEMORY = -2,
    FLI_ERR_NOT_FOUND = -3,
    FLI_ERR_CANT_CREATE = -4,
    FLI_ERR_BAD_TYPE = -5,
    FLI_ERR_DAMAGED = -6,
    FLI_ERR_RESOLUTION = -7,
    FLI_ERR_SHORT_FILE = -8,
    FLI_ERR_WRITE = -9,
    FLI_ERR_SEEK = -10,
    FLI_ERR_FINISHED = -11,
    FLI_ERR_TOO_LARGE = -12,
};
const char* fli_error_text(FliError code);

// Directions of file_transfer: the DOS read and write function numbers.
constexpr uint8_t FILE_READ = 0x3F;
constexpr uint8_t FILE_WRITE = 0x40;

uint16_t file_open(const char* path, uint8_t access_mode);  // 0 on failure
uint16_t file_create(const char* path);                     // 0 on failure; truncates
void file_close(uint16_t handle);
int16_t file_delete(const char* path);  // 1 when deleted, 0 on failure
int32_t file_transfer(uint16_t handle, void* buffer, int32_t count, uint8_t direction);
int32_t file_seek(uint16_t handle, int32_t offset, uint8_t origin);  // -1 on failure
int32_t file_tell(uint16_t handle);
