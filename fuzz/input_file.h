// The fuzzer's bytes as a file: the library reads FLI files by name, through DOS.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

inline const char* input_file(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fli_fuzz_" + std::to_string(getpid()) + ".fli";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return path.c_str();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path.c_str();
}
