/*
 * Handles the files and folders tests work with, keeping no state between calls except in
 * TempFolder, which owns the folder its destructor removes. Lookups that find nothing answer with
 * an empty value, 0 or -1. A test can therefore ask again while it waits for another program to
 * make a file.
 */
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    // mkdtemp writes the name it chose over the X's in this buffer. When it fails, `path` stays
    // empty and the destructor has nothing to remove.
    std::string name = (fs::temp_directory_path() / "fli_test_XXXXXX").string();
    if (mkdtemp(name.data())) path = name;
}

// A test may have taken the write permission away from a folder inside.
TempFolder::~TempFolder() {
    if (path.empty()) return;
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    // Each folder gets its permissions back before the increment that steps into it. Links are
    // passed over because fs::permissions follows them and would change a folder elsewhere.
    for (auto entry = fs::recursive_directory_iterator(path, ignored); entry != fs::recursive_directory_iterator();
         entry.increment(ignored))
        if (entry->is_directory(ignored) && !entry->is_symlink(ignored))
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uintmax_t size_or_zero(const std::string& path) {
    std::error_code error;
    uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

std::string unfinished_file(const std::string& output) {
    fs::path name(output);
    std::string start = name.filename().string() + ".unfinished-";
    std::error_code error;
    // A folder that cannot be opened gives the end iterator at once, and so no match.
    for (const auto& entry : fs::directory_iterator(name.parent_path(), error))
        if (entry.path().filename().string().starts_with(start)) return entry.path().string();
    return "";
}

bool make_socket(const std::string& path) {
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct starts zeroed and its last byte is left alone, so the name stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool made = bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(sock);  // the name stays
    return made;
}

std::vector<std::string> fli_files_in_name_order(const std::string& folder) {
    std::vector<std::string> names;
    DIR* directory = opendir(folder.c_str());
    while (const dirent* entry = directory ? readdir(directory) : nullptr)
        if (entry->d_type == DT_REG && entry->d_name[0] != '.' && fnmatch("*.fli", entry->d_name, FNM_CASEFOLD) == 0)
            names.push_back(entry->d_name);
    if (directory) closedir(directory);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Names that differ only in letter case fall back to byte order: A.FLI comes before a.fli,
        // whatever order readdir gave.
        int by_letters = strcasecmp(a.c_str(), b.c_str());
        return by_letters != 0 ? by_letters < 0 : a < b;
    });
    return names;
}

int open_pipe_for_writing(const std::string& path) {
    // 500 tries with 10 ms between them make about 5 s.
    for (int i = 0; i < 500; ++i) {
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // fails until a reader has opened it
        if (fd >= 0) {
            // Clears O_NONBLOCK, so later writes wait for room in the pipe. Close-on-exec belongs
            // to the descriptor, not to these flags, and stays set.
            fcntl(fd, F_SETFL, 0);
            return fd;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}
