#include "apps/flimake/png_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fli/file.h"
#include "fliwrite/flc_frame.h"
#include "services/dos.h"

namespace {

constexpr uint8_t READ_ONLY = 0;
constexpr uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t CHUNK_HEAD_BYTES = 8;  // length, then type
constexpr uint32_t CRC_BYTES = 4;
constexpr uint32_t HEADER_BYTES = 13;
constexpr uint32_t LONGEST_CHUNK = 0x7FFFFFFF;  // the format's own limit
constexpr uint32_t SKIP_PIECE = 16384;

uint32_t big_endian(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint32_t crc_of(const uint8_t* bytes, uint32_t count) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint32_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

bool is_type(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

bool is_chunk_type(const uint8_t* type) {
    for (int i = 0; i < 4; ++i) {
        uint8_t letter = type[i] & ~0x20;
        if (letter < 'A' || letter > 'Z') return false;
    }
    return true;
}

// The header, palette, picture data and end are critical; of the rest only transparency
// changes what the picture shows. Critical chunks the decoder does not know are kept too, so
// that it refuses them.
bool is_kept(const uint8_t* type) { return (type[0] & 0x20) == 0 || is_type(type, "tRNS"); }

// All a picture of its size can take, however it is stored: twice its largest raw data (16-bit
// red, green, blue and alpha, a filter byte a row, rows again for interlacing's passes), and
// 64 KiB for the small chunks. Nothing is allocated for a chunk before its length is checked
// against this.
uint64_t most_bytes(uint32_t width, uint32_t height) {
    return 2 * static_cast<uint64_t>(height) * (static_cast<uint64_t>(width) * 8 + 8) + 65536;
}

struct Reading {
    uint16_t handle;
    PngFile* png;
    char* problem;
    uint64_t most;
};

PngResult damaged(Reading* r, const char* text) {
    std::snprintf(r->problem, PNG_PROBLEM_BYTES, "%s", text);
    return PNG_DAMAGED;
}

bool make_room(PngFile* png, uint64_t size) {
    if (size <= png->room) return true;
    uint64_t room = png->room * uint64_t{2} > size ? png->room * uint64_t{2} : size;
    void* bytes = std::realloc(png->bytes, room);
    if (bytes == nullptr) return false;
    png->bytes = static_cast<uint8_t*>(bytes);
    png->room = static_cast<uint32_t>(room);
    return true;
}

// Up to `count` bytes, fewer only at the end of the file: how many came.
uint32_t read_bytes(uint16_t handle, uint8_t* bytes, uint32_t count) {
    int32_t got = file_transfer(handle, bytes, static_cast<int32_t>(count), FILE_READ);
    return got > 0 ? static_cast<uint32_t>(got) : 0;
}

// Reads up to `count` bytes onto the end of what is kept: how many came.
uint32_t read_on(Reading* r, uint32_t count) {
    uint32_t got = read_bytes(r->handle, r->png->bytes + r->png->size, count);
    r->png->size += got;
    return got;
}

// A pipe cannot seek, so a chunk passed over is read and dropped.
bool skip(uint16_t handle, uint64_t count) {
    uint8_t piece[SKIP_PIECE];
    while (count > 0) {
        uint32_t wanted = static_cast<uint32_t>(count < SKIP_PIECE ? count : SKIP_PIECE);
        if (read_bytes(handle, piece, wanted) != wanted) return false;
        count -= wanted;
    }
    return true;
}

bool is_wanted_size(const PngFile* png, uint32_t width, uint32_t height) {
    if (width != 0) return png->width == width && png->height == height;
    return png->width <= UINT16_MAX && png->height <= UINT16_MAX &&
           flc_frame_fits(static_cast<uint16_t>(png->width), static_cast<uint16_t>(png->height));
}

// The header chunk: false, with the result, when reading ends there.
bool take_header(Reading* r, const uint8_t* chunk, uint32_t width, uint32_t height, PngPixels pixels,
                 PngResult* result) {
    PngFile* png = r->png;
    const uint8_t* data = chunk + CHUNK_HEAD_BYTES;
    if (crc_of(chunk + 4, 4 + HEADER_BYTES) != big_endian(data + HEADER_BYTES)) {
        *result = damaged(r, "IHDR: CRC error");
        return false;
    }
    png->width = big_endian(data);
    png->height = big_endian(data + 4);
    png->paletted = data[9] == 3;
    if (png->width == 0 || png->height == 0) {
        *result = damaged(r, "IHDR: a width or height of 0");
        return false;
    }
    *result = is_wanted_size(png, width, height) ? PNG_READ : PNG_WRONG_SIZE;
    if (*result != PNG_READ) return false;
    r->most = most_bytes(png->width, png->height);
    return pixels == PNG_ALL_PIXELS || (pixels == PNG_TRUECOLOUR_PIXELS && !png->paletted);
}

PngResult read_chunks(Reading* r, uint32_t width, uint32_t height, PngPixels pixels) {
    PngFile* png = r->png;
    uint32_t got = read_on(r, sizeof SIGNATURE);
    if (got == 0) return PNG_EMPTY;
    if (got != sizeof SIGNATURE || std::memcmp(png->bytes, SIGNATURE, sizeof SIGNATURE) != 0) return PNG_NOT_PNG;
    for (bool first = true;; first = false) {
        uint8_t head[CHUNK_HEAD_BYTES];
        if (read_bytes(r->handle, head, CHUNK_HEAD_BYTES) != CHUNK_HEAD_BYTES)
            return damaged(r, "the file ends too soon");
        uint32_t length = big_endian(head);
        const uint8_t* type = head + 4;
        if (length > LONGEST_CHUNK) return damaged(r, "a chunk longer than the format allows");
        if (!is_chunk_type(type)) return damaged(r, "invalid chunk type");
        if (first != is_type(type, "IHDR")) return damaged(r, first ? "missing IHDR" : "a second IHDR");
        if (first && length != HEADER_BYTES) return damaged(r, "IHDR: invalid length");
        if (!is_kept(type)) {
            if (!skip(r->handle, uint64_t{length} + CRC_BYTES)) return damaged(r, "the file ends too soon");
            continue;
        }
        uint64_t end = uint64_t{png->size} + CHUNK_HEAD_BYTES + length + CRC_BYTES;
        if (end > r->most) return damaged(r, "more data than a picture of its size holds");
        if (!make_room(png, end)) return PNG_NO_MEMORY;
        uint32_t start = png->size;
        std::memcpy(png->bytes + start, head, CHUNK_HEAD_BYTES);
        png->size += CHUNK_HEAD_BYTES;
        if (read_on(r, length + CRC_BYTES) != length + CRC_BYTES)
            return damaged(r, "the file ends too soon");
        PngResult result;
        if (first && !take_header(r, png->bytes + start, width, height, pixels, &result)) return result;
        if (is_type(type, "IEND")) {
            png->whole = true;
            return PNG_READ;
        }
    }
}

}  // namespace

PngResult read_png_file(const char* path, uint32_t width, uint32_t height, PngPixels pixels, PngFile* png,
                        char problem[PNG_PROBLEM_BYTES]) {
    png->size = 0;
    png->whole = false;
    problem[0] = '\0';
    uint16_t handle = file_open(path, READ_ONLY);
    if (handle == 0) {
        uint16_t attributes;
        if (!get_attributes(path, &attributes)) return PNG_MISSING;
        return attributes & ATTRIBUTE_FOLDER ? PNG_FOLDER : PNG_UNREADABLE;
    }
    // Room for the signature and the header chunk, which come before anything else.
    Reading reading{handle, png, problem, sizeof SIGNATURE + CHUNK_HEAD_BYTES + HEADER_BYTES + CRC_BYTES};
    PngResult result = make_room(png, reading.most) ? read_chunks(&reading, width, height, pixels) : PNG_NO_MEMORY;
    file_close(handle);
    return result;
}

bool png_file_copy(const PngFile* from, PngFile* to) {
    if (!make_room(to, from->size)) return false;
    std::memcpy(to->bytes, from->bytes, from->size);
    uint8_t* bytes = to->bytes;
    uint32_t room = to->room;
    *to = *from;
    to->bytes = bytes;
    to->room = room;
    return true;
}

void png_file_free(PngFile* png) {
    std::free(png->bytes);
    *png = PngFile{};
}
