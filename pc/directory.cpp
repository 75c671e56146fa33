// DOS's directory search on a host folder. The search yields the matching names in name
// order, as a folder copied in order lists them on DOS, whatever order the host file system
// keeps (many keep hashed orders). Each match's find record goes into the transfer area.
#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"

namespace {
constexpr uint16_t LONGEST_NAME = FIND_NAME_BYTES - 1;  // and its zero byte
constexpr uint16_t FIND_PATTERN = 1;  // in DOS's search state: the pattern, 11 characters
constexpr uint16_t FIND_PATTERN_BYTES = 11;
constexpr uint16_t FIND_SEARCH_ATTRIBUTE = 12;

struct Search {
    std::string folder;   // where the pattern looks, with a trailing slash or empty
    std::string pattern;  // the name part
    uint16_t attribute;
    std::vector<std::string> names;  // the matches yet to come, in order
    size_t next;
};
Search search;

// Normal files match always; folders and hidden files only when the attribute asks for
// them. Anything that is not a regular file or a folder never matches.
bool matches(const char* name, struct stat& status) {
    if (std::strlen(name) > LONGEST_NAME) return false;
    if (fnmatch(search.pattern.c_str(), name, FNM_CASEFOLD | FNM_PERIOD) != 0) return false;
    if (name[0] == '.' && !(search.attribute & ATTRIBUTE_HIDDEN)) return false;
    std::string path = search.folder + name;
    if (stat(path.c_str(), &status) != 0) return false;
    if (S_ISDIR(status.st_mode))
        return (search.attribute & ATTRIBUTE_FOLDER) && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
    return S_ISREG(status.st_mode);
}

// DOS names are upper case, so letter case does not order them; names that differ only in
// case follow in byte order.
bool in_name_order(const std::string& a, const std::string& b) {
    int by_letters = strcasecmp(a.c_str(), b.c_str());
    return by_letters != 0 ? by_letters < 0 : a < b;
}

void put_le16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void fill_find_record(const std::string& name, const struct stat& status) {
    uint8_t* area = transfer_area();
    std::memset(area, 0, TRANSFER_AREA_BYTES);
    area[0] = 0;  // the current drive
    std::memcpy(area + FIND_PATTERN, search.pattern.c_str(), std::min<size_t>(search.pattern.size(), FIND_PATTERN_BYTES));
    area[FIND_SEARCH_ATTRIBUTE] = static_cast<uint8_t>(search.attribute);
    area[FIND_ATTRIBUTE] = S_ISDIR(status.st_mode) ? ATTRIBUTE_FOLDER : ATTRIBUTE_ARCHIVE;
    tm local;
    localtime_r(&status.st_mtime, &local);
    put_le16(area + FIND_TIME, static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2));
    put_le16(area + FIND_DATE, static_cast<uint16_t>(std::max(local.tm_year - 80, 0) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday));
    uint32_t size = status.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(status.st_size);
    put_le16(area + FIND_SIZE, static_cast<uint16_t>(size));
    put_le16(area + FIND_SIZE + 2, static_cast<uint16_t>(size >> 16));
    std::memcpy(area + FIND_NAME, name.c_str(), name.size());
}
}  // namespace

void reset_directory() { search = Search{}; }

// A name that no longer matches when its turn comes (deleted, replaced by a folder) is
// passed over.
uint16_t find_next(RegisterBlock& r) {
    while (search.next < search.names.size()) {
        const std::string& name = search.names[search.next++];
        struct stat status;
        if (matches(name.c_str(), status)) {
            fill_find_record(name, status);
            return 0;
        }
    }
    search.names.clear();
    return dos_fail(r, NO_MORE_FILES);
}

uint16_t find_first(RegisterBlock& r) {
    const char* pattern = dos_path(r.ds, r.dx);
    if (!pattern) return dos_fail(r, PATH_NOT_FOUND);
    PathParts parts = split_path(pattern);
    search = Search{parts.folder, parts.name, r.cx, {}, 0};
    DIR* folder = opendir(search.folder.empty() ? "." : search.folder.c_str());
    if (!folder) return dos_fail(r, PATH_NOT_FOUND);
    while (const dirent* entry = readdir(folder)) {
        struct stat status;
        if (matches(entry->d_name, status)) search.names.emplace_back(entry->d_name);
    }
    closedir(folder);
    std::sort(search.names.begin(), search.names.end(), in_name_order);
    uint16_t flags = find_next(r);
    if (flags & FLAG_CARRY) r.ax = FILE_NOT_FOUND;
    return flags;
}
