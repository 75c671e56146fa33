#include "fliwrite/output.h"

#include <cstring>

#include "pc/segments.h"

namespace {

constexpr uint8_t DOS = 0x21;
constexpr uint16_t DOS_GET_ATTRIBUTES = 0x4300;
constexpr uint16_t DOS_RENAME = 0x5600;
constexpr uint16_t DOS_CREATE_NEW_NAME = 0x5A00;
constexpr uint16_t DOS_TRUE_NAME = 0x6000;
constexpr uint16_t DOS_FILE_INFORMATION = 0x71A6;

constexpr uint16_t ATTRIBUTE_READ_ONLY = 0x01;
constexpr uint16_t ATTRIBUTE_FOLDER = 0x10;
constexpr uint16_t ATTRIBUTE_DEVICE = 0x40;

constexpr uint8_t READ_ONLY_ACCESS = 0;
constexpr char UNFINISHED[] = ".unfinished-";

// The file information record: the volume's serial number at 28, the file's index (high,
// then low half) at 44.
constexpr uint16_t FILE_INFORMATION_BYTES = 52;
constexpr uint16_t VOLUME_SERIAL = 28;
constexpr uint16_t FILE_INDEX = 44;

bool dos(RegisterBlock* r) {
    return (system_call(DOS, r, r) & FLAG_CARRY) == 0;
}

void point_at(RegisterBlock* r, const void* p) {
    FarAddress address = far_address(p);
    r->ds = address.segment;
    r->dx = address.offset;
}

// The attributes of a path, or false when there is nothing of that name.
bool attributes(const char* path, uint16_t* found) {
    RegisterBlock r{};
    r.ax = DOS_GET_ATTRIBUTES;
    point_at(&r, path);
    if (!dos(&r)) return false;
    *found = r.cx;
    return true;
}

bool is_file(const char* path) {
    uint16_t found;
    return attributes(path, &found) && (found & (ATTRIBUTE_FOLDER | ATTRIBUTE_DEVICE)) == 0;
}

bool true_name(const char* path, char* name) {
    RegisterBlock r{};
    r.ax = DOS_TRUE_NAME;
    FarAddress source = far_address(path);
    FarAddress target = far_address(name);
    r.ds = source.segment;
    r.si = source.offset;
    r.es = target.segment;
    r.di = target.offset;
    return dos(&r);
}

// Where a file lies: its volume's serial number and its index on the volume.
constexpr uint16_t PLACE_BYTES = 12;
bool file_place(const char* path, uint8_t place[PLACE_BYTES]) {
    uint16_t handle = file_open(path, READ_ONLY_ACCESS);
    if (handle == 0) return false;
    uint8_t information[FILE_INFORMATION_BYTES];
    RegisterBlock r{};
    r.ax = DOS_FILE_INFORMATION;
    r.bx = handle;
    point_at(&r, information);
    bool known = dos(&r);
    file_close(handle);
    std::memcpy(place, information + VOLUME_SERIAL, 4);
    std::memcpy(place + 4, information + FILE_INDEX, 8);
    return known;
}

}  // namespace

// Only regular files are opened to be compared: opening a pipe would wait for its writer.
bool same_file(const char* first, const char* second) {
    uint8_t first_place[PLACE_BYTES], second_place[PLACE_BYTES];
    return is_file(first) && is_file(second) && file_place(first, first_place) &&
           file_place(second, second_place) && std::memcmp(first_place, second_place, PLACE_BYTES) == 0;
}

FliError output_begin(Output* output, const char* path) {
    output->unfinished_name[0] = 0;  // nothing to discard until the file is made
    uint16_t found;
    if (!true_name(path, output->final_name)) return FLI_ERR_CANT_CREATE;
    if (attributes(output->final_name, &found) &&
        (found & (ATTRIBUTE_READ_ONLY | ATTRIBUTE_FOLDER | ATTRIBUTE_DEVICE)) != 0)
        return FLI_ERR_CANT_CREATE;
    size_t length = std::strlen(output->final_name);
    if (length + sizeof UNFINISHED > TRUE_NAME_BYTES) return FLI_ERR_CANT_CREATE;
    char name[TRUE_NAME_BYTES];
    std::memcpy(name, output->final_name, length);
    std::memcpy(name + length, UNFINISHED, sizeof UNFINISHED);
    RegisterBlock r{};
    r.ax = DOS_CREATE_NEW_NAME;
    point_at(&r, name);
    if (!dos(&r)) return FLI_ERR_CANT_CREATE;
    std::memcpy(output->unfinished_name, name, sizeof name);
    file_close(r.ax);
    return FLI_OK;
}

FliError output_commit(const Output* output) {
    RegisterBlock r{};
    r.ax = DOS_RENAME;
    point_at(&r, output->unfinished_name);
    FarAddress target = far_address(output->final_name);
    r.es = target.segment;
    r.di = target.offset;
    return dos(&r) ? FLI_OK : FLI_ERR_CANT_CREATE;
}

void output_discard(const Output* output) {
    if (output->unfinished_name[0] != 0) file_delete(output->unfinished_name);
}
