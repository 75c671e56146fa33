/*
 * Has DOS write each path's resolved name into its own static buffer, then compares the two as
 * strings.
 */
#include "apps/quillop/same_file.h"

#include <cstring>

#include "pc/interrupts.h"
#include "pc/segments.h"

namespace {

constexpr uint8_t DOS = 0x21;
constexpr uint16_t DOS_TRUE_NAME = 0x6000;

char first_name[TRUE_NAME_BYTES];
char second_name[TRUE_NAME_BYTES];

// `name` needs room for TRUE_NAME_BYTES; a set carry flag means DOS failed.
bool true_name(const char* path, char* name) {
    RegisterBlock r{};
    r.ax = DOS_TRUE_NAME;
    FarAddress source = far_address(path);
    FarAddress target = far_address(name);
    r.ds = source.segment;
    r.si = source.offset;
    r.es = target.segment;
    r.di = target.offset;
    return (system_call(DOS, &r, &r) & FLAG_CARRY) == 0;
}

}  // namespace

bool same_file(const char* first, const char* second) {
    // Comparing last keeps names left by an earlier call from counting.
    return true_name(first, first_name) && true_name(second, second_name) &&
           std::strcmp(first_name, second_name) == 0;
}
