// The fuzzer's bytes as a file: the library reads FLI files by name, through DOS. The file
// lives in memory and is named through /proc, so runs touch no disk and leave nothing behind.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

inline const char* input_file(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("fli_fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    return path.c_str();
}
