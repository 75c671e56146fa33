// DOS inside the machine: what its file services (pc/dos.cpp) and its directory search
// (pc/directory.cpp) share. A failing service sets the carry flag and leaves DOS's error
// code in AX.
#pragma once
#include <cstdint>
#include <string>

#include "pc/interrupts.h"
#include "pc/segments.h"

enum DosError : uint16_t {
    INVALID_FUNCTION = 1,
    FILE_NOT_FOUND = 2,
    PATH_NOT_FOUND = 3,
    TOO_MANY_OPEN_FILES = 4,
    ACCESS_DENIED = 5,
    INVALID_HANDLE = 6,
    NO_MORE_FILES = 18,
    SHARING_VIOLATION = 32,
};

// The flags of a failed service.
inline uint16_t dos_fail(RegisterBlock& r, uint16_t error) {
    r.ax = error;
    return FLAG_CARRY;
}

// The path at segment:offset, null when the address names nothing.
inline const char* dos_path(uint16_t segment, uint16_t offset) {
    return static_cast<const char*>(far_pointer(segment, offset));
}

// A path's folder, with its trailing slash ("" for the current folder), and the name in it.
struct PathParts {
    std::string folder, name;
};
inline PathParts split_path(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return PathParts{"", path};
    return PathParts{path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The directory search: 4Eh with the pattern at DS:DX and the attribute in CX, then 4Fh.
uint16_t find_first(RegisterBlock& r);
uint16_t find_next(RegisterBlock& r);
