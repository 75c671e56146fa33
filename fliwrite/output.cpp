#include "fliwrite/output.h"

#include <cstring>

#include "fliwrite/writer.h"
#include "pc/power.h"
#include "services/dos.h"

namespace {

constexpr uint8_t READ_ONLY_ACCESS = 0;
constexpr char UNFINISHED[] = ".unfinished-";
static_assert(OUTPUT_NAME_BYTES == PATH_BYTES, "output names are host paths");

bool is_file(const char* path) {
    uint16_t found;
    return get_attributes(path, &found) && (found & (ATTRIBUTE_FOLDER | ATTRIBUTE_DEVICE)) == 0;
}

// Where a file lies: its volume's serial number and its index on the volume.
constexpr uint16_t PLACE_BYTES = 12;
bool file_place(const char* path, uint8_t place[PLACE_BYTES]) {
    uint16_t handle = file_open(path, READ_ONLY_ACCESS);
    if (handle == 0) return false;
    uint8_t information[FILE_INFORMATION_BYTES];
    bool known = file_information(handle, information);
    file_close(handle);
    std::memcpy(place, information + FILE_INFORMATION_VOLUME, 4);
    std::memcpy(place + 4, information + FILE_INFORMATION_INDEX, 8);
    return known;
}

// "<final name>.unfinished-" and the six characters that the new file's name ends in. A
// final name so long that this would pass the longest name the folder takes loses the end
// of its own part (never in the middle of a character), so that every name the file system
// takes can be written.
bool unfinished_name_for(const char* final_name, char name[OUTPUT_NAME_BYTES]) {
    constexpr size_t UNIQUE_CHARACTERS = 6;
    size_t length = std::strlen(final_name);
    if (length + sizeof UNFINISHED + UNIQUE_CHARACTERS > OUTPUT_NAME_BYTES) return false;
    const char* slash = std::strrchr(final_name, '/');
    size_t folder_length = slash ? static_cast<size_t>(slash - final_name) + 1 : 0;
    std::memcpy(name, final_name, folder_length);
    name[folder_length] = 0;
    size_t longest = longest_file_name(folder_length ? name : ".");
    size_t added = sizeof UNFINISHED - 1 + UNIQUE_CHARACTERS;
    size_t kept = length - folder_length;
    if (longest > added && kept + added > longest) {
        kept = longest - added;
        while (kept > 0 && (static_cast<uint8_t>(final_name[folder_length + kept]) & 0xC0) == 0x80) --kept;
    }
    std::memcpy(name + folder_length, final_name + folder_length, kept);
    std::memcpy(name + folder_length + kept, UNFINISHED, sizeof UNFINISHED);
    return true;
}

void on_stop(void* output) { output_abandon(static_cast<Output*>(output)); }

// The unfinished file, made empty beside the final one.
FliError make_unfinished_file(Output* output, const char* path) {
    uint16_t found;
    if (!true_name(path, output->final_name)) return FLI_ERR_CANT_CREATE;
    if (get_attributes(output->final_name, &found) &&
        (found & (ATTRIBUTE_READ_ONLY | ATTRIBUTE_FOLDER | ATTRIBUTE_DEVICE)) != 0)
        return FLI_ERR_CANT_CREATE;
    char name[OUTPUT_NAME_BYTES];
    if (!unfinished_name_for(output->final_name, name)) return FLI_ERR_CANT_CREATE;
    uint16_t handle = create_new_file(name);
    if (handle == 0) return FLI_ERR_CANT_CREATE;
    std::memcpy(output->unfinished_name, name, sizeof name);
    file_close(handle);
    return FLI_OK;
}

}  // namespace

// Only regular files are opened to be compared: opening a pipe would wait for its writer.
bool same_file(const char* first, const char* second) {
    uint8_t first_place[PLACE_BYTES], second_place[PLACE_BYTES];
    return is_file(first) && is_file(second) && file_place(first, first_place) &&
           file_place(second, second_place) && std::memcmp(first_place, second_place, PLACE_BYTES) == 0;
}

namespace {

// The unfinished file, started by `start` (fli_create or flc_create) under its name.
template <typename Start>
FliError create_output(Output* output, const char* path, Start start) {
    output->unfinished_name[0] = 0;
    output->handle = 0;
    // Armed before the file is made: a stop may come as soon as it exists.
    arm_stop_action(on_stop, output);
    FliError result = make_unfinished_file(output, path);
    if (result >= 0) result = start(output->unfinished_name);
    if (result < 0) {
        output_abandon(output);
        return result;
    }
    output->handle = static_cast<uint16_t>(result);
    return result;
}

}  // namespace

FliError output_create(Output* output, const char* path, FliHeader* header, uint16_t speed) {
    return create_output(output, path, [=](const char* name) { return fli_create(name, header, speed); });
}

FliError output_create_flc(Output* output, const char* path, FliHeader* header, uint16_t width, uint16_t height,
                           uint32_t milliseconds) {
    return create_output(output, path,
                         [=](const char* name) { return flc_create(name, header, width, height, milliseconds); });
}

FliError output_finish(Output* output) {
    file_close(output->handle);
    output->handle = 0;
    if (!rename_file(output->unfinished_name, output->final_name)) {
        output_abandon(output);
        return FLI_ERR_CANT_CREATE;
    }
    output->unfinished_name[0] = 0;
    disarm_stop_action(on_stop, output);
    return FLI_OK;
}

// Disarmed last: a stop that comes while the file is removed finds the action still armed,
// and removes it itself.
void output_abandon(Output* output) {
    if (output->handle != 0) file_close(output->handle);
    output->handle = 0;
    if (output->unfinished_name[0] != 0) file_delete(output->unfinished_name);
    output->unfinished_name[0] = 0;
    disarm_stop_action(on_stop, output);
}
