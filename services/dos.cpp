/*
 * Each wrapper loads a zeroed RegisterBlock with a function number and far addresses split into
 * segment and offset, then raises the DOS interrupt. Most go through dos_succeeds, which turns the
 * carry flag into a bool, and read results back from the same block. The directory search keeps
 * its place in the transfer area between calls, so find_first_match must come before
 * find_next_match.
 */
#include "services/dos.h"

void point_at(RegisterBlock* registers, const void* p) {
    FarAddress address = far_address(p);
    registers->ds = address.segment;
    registers->dx = address.offset;
}

// The answer overwrites the request in the same block, so callers take results from it only after
// true.
bool dos_succeeds(RegisterBlock* registers) {
    return (system_call(INT_DOS, registers, registers) & FLAG_CARRY) == 0;
}

bool get_attributes(const char* path, uint16_t* attributes) {
    RegisterBlock r{};
    r.ax = dos_function(DOS_ATTRIBUTES);
    point_at(&r, path);
    // On failure the caller's variable keeps its old value.
    if (!dos_succeeds(&r)) return false;
    *attributes = r.cx;
    return true;
}

bool rename_file(const char* from, const char* to) {
    RegisterBlock r{};
    r.ax = dos_function(DOS_RENAME);
    point_at(&r, from);
    // DS:DX already holds the old name, so the new one travels in ES:DI.
    FarAddress target = far_address(to);
    r.es = target.segment;
    r.di = target.offset;
    return dos_succeeds(&r);
}

uint16_t create_new_file(char* path) {
    RegisterBlock r{};
    r.ax = dos_function(DOS_CREATE_NEW_NAME);
    point_at(&r, path);
    // With carry set AX holds an error code, which must not pass for a handle.
    return dos_succeeds(&r) ? r.ax : 0;
}

bool true_name(const char* path, char name[PATH_BYTES]) {
    RegisterBlock r{};
    r.ax = dos_function(DOS_TRUE_NAME);
    FarAddress source = far_address(path);
    FarAddress target = far_address(name);
    r.ds = source.segment;
    r.si = source.offset;
    r.es = target.segment;
    r.di = target.offset;
    return dos_succeeds(&r);
}

uint16_t longest_file_name(const char* folder) {
    char system_name[16];
    RegisterBlock r{};
    r.ax = dos_function(DOS_LONG_NAMES, VOLUME_INFORMATION);
    point_at(&r, folder);
    FarAddress name = far_address(system_name);
    r.es = name.segment;
    r.di = name.offset;
    // CX goes in as the size of the name buffer and comes back as the longest file name.
    r.cx = sizeof system_name;
    return dos_succeeds(&r) ? r.cx : 0;
}

bool file_information(uint16_t handle, uint8_t information[FILE_INFORMATION_BYTES]) {
    RegisterBlock r{};
    r.ax = dos_function(DOS_LONG_NAMES, FILE_INFORMATION);
    r.bx = handle;
    point_at(&r, information);
    return dos_succeeds(&r);
}

bool device_information(uint16_t handle, uint16_t* information) {
    RegisterBlock r{};
    r.ax = dos_function(DOS_DEVICE_CONTROL, DEVICE_INFORMATION);
    r.bx = handle;
    if (!dos_succeeds(&r)) return false;
    *information = r.dx;
    return true;
}

FarAddress get_transfer_area() {
    RegisterBlock r{};
    r.ax = dos_function(DOS_GET_TRANSFER_AREA);
    system_call(INT_DOS, &r, &r);
    return FarAddress{r.es, r.bx};
}

int16_t find_first_match(const char* pattern, uint16_t attribute) {
    RegisterBlock r{};
    r.ax = dos_function(DOS_FIND_FIRST);
    r.cx = attribute;
    point_at(&r, pattern);
    return dos_succeeds(&r) ? 1 : 0;
}

int16_t find_next_match() {
    RegisterBlock r{};
    r.ax = dos_function(DOS_FIND_NEXT);
    return dos_succeeds(&r) ? 1 : 0;
}
