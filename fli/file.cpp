/*
 * Each file operation fills a zeroed RegisterBlock, runs it through dos_succeeds and reads its
 * results back from the same block. Handles pass between the calls as plain numbers, with 0
 * standing for a failed open or create, so a caller tests for 0 before using one. A separate table
 * turns the library's result codes into texts.
 */
#include "fli/file.h"

#include <iterator>

#include "services/dos.h"

namespace {

constexpr uint8_t SEEK_FROM_CURRENT = 1;
static_assert(FILE_READ == DOS_READ && FILE_WRITE == DOS_WRITE, "a direction is its DOS function");

// One DOS service moves at most 65,535 bytes; pieces of 48 KB keep well inside that.
constexpr int32_t TRANSFER_PIECE = 0xC000;

const char* const ERROR_TEXTS[] = {
    "Everything seems ok",
    "Unknown error",
    "Out of memory",
    "Can't find file",
    "Can't make file (disk write-protected?)",
    "Not correct type of file",
    "File internally damaged",
    "Wrong resolution, not 320x200",
    "File too short",
    "Unable to write all of file",
    "Error during seek",
    "File already finished",
    "Too large for any display mode",
};
// Codes run from 0 down to -12 and index the table negated, so 1 - (-12) = 13 texts are needed.
static_assert(std::size(ERROR_TEXTS) == 1 - FLI_ERR_TOO_LARGE, "a text for every code");

}  // namespace

const char* fli_error_text(FliError code) {
    if (code >= 0) return ERROR_TEXTS[0];
    // Codes below the last known one get the unknown-error text, which keeps the index inside the
    // table.
    if (code < FLI_ERR_TOO_LARGE) return ERROR_TEXTS[-FLI_ERR_UNKNOWN];
    return ERROR_TEXTS[-code];
}

uint16_t file_open(const char* path, uint8_t access_mode) {
    RegisterBlock r{};
    r.ax = dos_function(DOS_OPEN, access_mode);
    point_at(&r, path);
    if (!dos_succeeds(&r)) return 0;
    return r.ax;
}

uint16_t file_create(const char* path) {
    RegisterBlock r{};
    r.ax = dos_function(DOS_CREATE);
    r.cx = 0;
    point_at(&r, path);
    if (!dos_succeeds(&r)) return 0;
    return r.ax;
}

void file_close(uint16_t handle) {
    RegisterBlock r{};
    r.ax = dos_function(DOS_CLOSE);
    r.bx = handle;
    dos_succeeds(&r);
}

int16_t file_delete(const char* path) {
    RegisterBlock r{};
    r.ax = dos_function(DOS_DELETE);
    point_at(&r, path);
    return dos_succeeds(&r) ? 1 : 0;
}

// Moves the data piece by piece: 100,000 bytes go as 49,152, 49,152 and 1,696. A failure partway
// still returns the bytes moved before it, so callers detect trouble by comparing the result with
// count.
int32_t file_transfer(uint16_t handle, void* buffer, int32_t count, uint8_t direction) {
    uint8_t* position = static_cast<uint8_t*>(buffer);
    int32_t total = 0;
    int32_t remaining = count;
    while (remaining > 0) {
        int32_t piece = remaining > TRANSFER_PIECE ? TRANSFER_PIECE : remaining;
        RegisterBlock r{};
        r.ax = dos_function(direction);
        r.bx = handle;
        r.cx = static_cast<uint16_t>(piece);
        point_at(&r, position);
        if (!dos_succeeds(&r)) break;
        total += r.ax;
        remaining -= r.ax;
        if (r.ax != piece) break;  // end of file, or a full disk
        position += piece;
    }
    return total;
}

int32_t file_seek(uint16_t handle, int32_t offset, uint8_t origin) {
    uint32_t bits = static_cast<uint32_t>(offset);
    RegisterBlock r{};
    r.ax = dos_function(DOS_SEEK, origin);
    r.bx = handle;
    // The offset travels as two halves, high in cx and low in dx: -2 goes as 0xFFFF and 0xFFFE.
    // The new position comes back in dx and ax.
    r.cx = static_cast<uint16_t>(bits >> 16);
    r.dx = static_cast<uint16_t>(bits);
    if (!dos_succeeds(&r)) return -1;
    return static_cast<int32_t>(static_cast<uint32_t>(r.dx) << 16 | r.ax);
}

int32_t file_tell(uint16_t handle) {
    return file_seek(handle, 0, SEEK_FROM_CURRENT);
}
