// What a writer's refused call leaves as it was: the file's bytes, its position and the header
// record.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "bytes.h"
#include "files.h"
#include "fli/file.h"
#include "fli/format.h"

struct Unchanged {
    std::string file;
    uint16_t handle;
    const FliHeader* header;
    Bytes bytes, header_bytes;
    int32_t position;

    Unchanged(const std::string& path, uint16_t h, const FliHeader* record)
        : file(path), handle(h), header(record), bytes(read_file(path)), header_bytes(header_bytes_of(record)),
          position(file_tell(h)) {}
    static Bytes header_bytes_of(const FliHeader* record) {
        Bytes b(FLI_HEADER_BYTES);
        fli_header_to_bytes(record, b.data());
        return b;
    }
    void expect_unchanged() const {
        EXPECT_TRUE(read_file(file) == bytes) << "the file changed";
        EXPECT_EQ(file_tell(handle), position);
        EXPECT_EQ(header_bytes_of(header), header_bytes);
    }
};
