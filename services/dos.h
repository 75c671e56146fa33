// DOS as a program calls it, beside the file handles of fli/file.h: a path's attributes,
// renaming, a file made under a new name, a path's true name, what a handle is, and the
// directory search through the transfer area.
#pragma once
#include <cstdint>
#include "pc/interrupts.h"
#include "pc/segments.h"

// AX for DOS function `number` with `argument` in AL.
constexpr uint16_t dos_function(uint8_t number, uint8_t argument = 0) {
    return static_cast<uint16_t>(number << 8 | argument);
}
// Points DS:DX at `p` for the call at hand.
void point_at(RegisterBlock* registers, const void* p);
// Raises the DOS interrupt: true when the service succeeded (carry clear).
bool dos_succeeds(RegisterBlock* registers);

bool get_attributes(const char* path, uint16_t* attributes);  // false when nothing has that name
bool rename_file(const char* from, const char* to);           // a regular file `to` is replaced
// Creates a file whose name is `path` (PATH_BYTES long) followed by characters that make it
// new, and writes the whole name back: the handle, or 0.
uint16_t create_new_file(char* path);
bool true_name(const char* path, char name[PATH_BYTES]);
// The longest file name the volume that holds `folder` takes; 0 when it cannot be told.
uint16_t longest_file_name(const char* folder);
bool file_information(uint16_t handle, uint8_t information[FILE_INFORMATION_BYTES]);
bool device_information(uint16_t handle, uint16_t* information);

// The directory search: each match's find record lands in the transfer area.
FarAddress get_transfer_area();
int16_t find_first_match(const char* pattern, uint16_t attribute);  // 1 found, 0 not
int16_t find_next_match();
