// DOS, interrupt 21h: file handles on host files, and the services around them, with DOS's
// register use; the directory search is pc/directory.cpp.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/segments.h"

namespace {
constexpr int MAX_LINKS = 40;  // as the host gives up on a loop of links

// Handles 0 to 4 are DOS's standard devices; files get the handles after them.
constexpr uint16_t FIRST_FILE_HANDLE = 5;
constexpr int FILE_HANDLES = 64;

// As DOS keeps disk buffers, a handle that reads keeps the block of the file that follows
// its position, so that a frame's header and its data come from one host read.
constexpr uint16_t READ_AHEAD_BYTES = 0xFFFF;

struct OpenFile {
    int fd = -1;  // -1 when the handle is free
    uint8_t* ahead = nullptr;  // read but not yet taken: ahead[taken] to ahead[kept - 1]
    uint16_t taken = 0, kept = 0;
    bool may_wait = false;  // a pipe, a device or a socket; a regular file is always ready
};

struct Dos {
    OpenFile files[FILE_HANDLES];
};
Dos dos;


uint16_t error_of(int host_error) {
    switch (host_error) {
    case ENOENT: return FILE_NOT_FOUND;
    case ENOTDIR: return PATH_NOT_FOUND;
    case EMFILE: case ENFILE: return TOO_MANY_OPEN_FILES;
    case EBADF: return INVALID_HANDLE;
    case EINVAL: return INVALID_FUNCTION;
    default: return ACCESS_DENIED;
    }
}

const char* path_at(const RegisterBlock& r) { return dos_path(r.ds, r.dx); }

OpenFile* file_of(uint16_t handle) {
    int slot = handle - FIRST_FILE_HANDLE;
    if (slot < 0 || slot >= FILE_HANDLES || dos.files[slot].fd < 0) return nullptr;
    return &dos.files[slot];
}

// Before the position is used or moved: the host file goes back to where DOS's position is.
// A pipe cannot go back, and keeps what it read ahead.
void give_back_read_ahead(OpenFile& file) {
    uint16_t unread = static_cast<uint16_t>(file.kept - file.taken);
    if (unread && lseek(file.fd, -static_cast<off_t>(unread), SEEK_CUR) < 0) return;
    file.taken = file.kept = 0;
}

void close_file(OpenFile& file) {
    close(file.fd);
    std::free(file.ahead);
    file = OpenFile{};
}

uint16_t give_handle(RegisterBlock& r, int fd) {
    for (int slot = 0; slot < FILE_HANDLES; ++slot) {
        if (dos.files[slot].fd < 0) {
            struct stat status;
            bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
            dos.files[slot] = OpenFile{fd, nullptr, 0, 0, !regular};
            r.ax = static_cast<uint16_t>(FIRST_FILE_HANDLE + slot);
            return 0;
        }
    }
    close(fd);
    return dos_fail(r, TOO_MANY_OPEN_FILES);
}

uint16_t open_file(RegisterBlock& r, int flags) {
    const char* path = path_at(r);
    if (!path) return dos_fail(r, PATH_NOT_FOUND);
    // Opening a pipe waits for its writer; a stop that comes meanwhile ends the program here,
    // not the open as a failure.
    int fd;
    while ((fd = open(path, flags | O_CLOEXEC, 0666)) < 0 && errno == EINTR) check_stop();
    if (fd < 0) return dos_fail(r, error_of(errno));
    struct stat status;
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {  // DOS does not open a folder
        close(fd);
        return dos_fail(r, ACCESS_DENIED);
    }
    return give_handle(r, fd);
}

// A create truncates what it opens. A host device, pipe or socket is no file to create
// (a pipe nobody reads would block the writer for good); a file that a handle has open
// would lose what that handle reads, as when an output is a second name for the input.
// A file that is empty already is not cut: the host's file system takes a cut to nothing for
// a file being replaced, and then writes all of it out at its close, waiting for the disk.
uint16_t create_file(RegisterBlock& r) {
    const char* path = path_at(r);
    if (!path) return dos_fail(r, PATH_NOT_FOUND);
    struct stat there;
    if (stat(path, &there) == 0) {
        if (!S_ISREG(there.st_mode)) return dos_fail(r, ACCESS_DENIED);
        for (const OpenFile& file : dos.files) {
            struct stat held;
            if (file.fd >= 0 && fstat(file.fd, &held) == 0 && held.st_dev == there.st_dev && held.st_ino == there.st_ino)
                return dos_fail(r, SHARING_VIOLATION);
        }
    }
    if (open_file(r, O_RDWR | O_CREAT) != 0) return FLAG_CARRY;
    OpenFile& file = *file_of(r.ax);
    struct stat status;
    if (fstat(file.fd, &status) != 0 || (status.st_size != 0 && ftruncate(file.fd, 0) != 0)) {
        uint16_t error = error_of(errno);
        close_file(file);
        return dos_fail(r, error);
    }
    return 0;
}

// One host read or write. A pipe or a device may keep it waiting, and the machine goes on
// meanwhile: the monitor refreshes and takes its events, and a stop (also one that cuts
// the transfer short) ends the program.
ssize_t host_transfer(const OpenFile& file, uint8_t* bytes, size_t count, bool writing) {
    if (file.may_wait) {
        while (!idle_for_transfer(file.fd, writing)) continue;
    }
    for (;;) {
        ssize_t n = writing ? write(file.fd, bytes, count) : read(file.fd, bytes, count);
        if (n >= 0 || errno != EINTR) return n;
        check_stop();
    }
}

// Reads through the block read ahead; a request as large as the block goes straight to the
// caller's buffer.
ssize_t read_file(OpenFile& file, uint8_t* bytes, uint16_t count) {
    if (file.taken == file.kept) {
        if (count >= READ_AHEAD_BYTES) return host_transfer(file, bytes, count, false);
        if (!file.ahead && !(file.ahead = static_cast<uint8_t*>(std::malloc(READ_AHEAD_BYTES))))
            return host_transfer(file, bytes, count, false);
        ssize_t got = host_transfer(file, file.ahead, READ_AHEAD_BYTES, false);
        if (got <= 0) return got;
        file.taken = 0;
        file.kept = static_cast<uint16_t>(got);
    }
    uint16_t n = std::min<uint16_t>(count, static_cast<uint16_t>(file.kept - file.taken));
    std::memcpy(bytes, file.ahead + file.taken, n);
    file.taken = static_cast<uint16_t>(file.taken + n);
    return n;
}

uint16_t transfer(RegisterBlock& r, bool writing) {
    OpenFile* file = file_of(r.bx);
    if (!file) return dos_fail(r, INVALID_HANDLE);
    uint8_t* buffer = static_cast<uint8_t*>(far_pointer(r.ds, r.dx));
    if (!buffer && r.cx) return dos_fail(r, ACCESS_DENIED);
    if (writing) give_back_read_ahead(*file);
    if (writing && r.cx == 0) {  // a write of nothing cuts the file at the position
        off_t at = lseek(file->fd, 0, SEEK_CUR);
        if (at < 0 || ftruncate(file->fd, at) != 0) return dos_fail(r, ACCESS_DENIED);
        r.ax = 0;
        return 0;
    }
    uint16_t moved = 0;
    while (moved < r.cx) {
        uint16_t wanted = static_cast<uint16_t>(r.cx - moved);
        ssize_t n = writing ? host_transfer(*file, buffer + moved, wanted, true)
                            : read_file(*file, buffer + moved, wanted);
        if (n < 0 && moved == 0 && errno != ENOSPC && errno != EFBIG) return dos_fail(r, error_of(errno));
        if (n <= 0) break;  // end of file, or a full disk: a short count
        moved = static_cast<uint16_t>(moved + n);
    }
    r.ax = moved;
    return 0;
}

uint16_t seek(RegisterBlock& r) {
    OpenFile* file = file_of(r.bx);
    if (!file) return dos_fail(r, INVALID_HANDLE);
    give_back_read_ahead(*file);
    uint8_t origin = static_cast<uint8_t>(r.ax);
    if (origin > 2) return dos_fail(r, INVALID_FUNCTION);
    uint32_t raw = static_cast<uint32_t>(r.cx) << 16 | r.dx;
    off_t offset = origin == 0 ? static_cast<off_t>(raw) : static_cast<off_t>(static_cast<int32_t>(raw));
    off_t at = lseek(file->fd, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
    if (at < 0) return dos_fail(r, error_of(errno));
    r.dx = static_cast<uint16_t>(static_cast<uint64_t>(at) >> 16);
    r.ax = static_cast<uint16_t>(at);
    return 0;
}

// The true name of a path: where its symbolic links lead, the last one also when it leads to
// a file that does not exist yet. A relative name stays relative to the current folder, so
// that a name of any length has one.
uint16_t true_name(RegisterBlock& r) {
    const char* path = static_cast<const char*>(far_pointer(r.ds, r.si));
    char* out = static_cast<char*>(far_pointer(r.es, r.di));
    if (!path || !out) return dos_fail(r, PATH_NOT_FOUND);
    std::string name = path;
    for (int links = 0;; ++links) {
        char target[PATH_MAX];
        ssize_t length = readlink(name.c_str(), target, sizeof target);
        if (length < 0) break;  // not a link: the name is found
        if (links == MAX_LINKS || length == sizeof target) return dos_fail(r, PATH_NOT_FOUND);
        std::string leads_to(target, static_cast<size_t>(length));
        name = leads_to[0] == '/' ? leads_to : split_path(name).folder + leads_to;
    }
    if (name.size() >= PATH_BYTES) return dos_fail(r, PATH_NOT_FOUND);
    std::memcpy(out, name.c_str(), name.size() + 1);
    return 0;
}

// 43h, AL = 00h: the attributes of a path in CX. This machine marks what is no file of DOS's
// kind (a host device, pipe or socket) as a device, and a file it may not write as read-only.
uint16_t attributes(RegisterBlock& r) {
    const char* path = path_at(r);
    if (!path) return dos_fail(r, PATH_NOT_FOUND);
    if ((r.ax & 0xFF) != 0) return dos_fail(r, ACCESS_DENIED);  // attributes are the host's to set
    struct stat status;
    if (stat(path, &status) != 0) return dos_fail(r, error_of(errno));
    uint16_t found = S_ISREG(status.st_mode) ? ATTRIBUTE_ARCHIVE : S_ISDIR(status.st_mode) ? ATTRIBUTE_FOLDER : ATTRIBUTE_DEVICE;
    if (access(path, W_OK) != 0) found |= ATTRIBUTE_READ_ONLY;
    r.cx = found;
    return 0;
}

// 5Ah: creates a file whose name is the path at DS:DX followed by characters that make it
// new, and writes the whole name back there (the buffer holds PATH_BYTES). DOS takes a
// folder; here the path may also end in the start of a name.
uint16_t create_new_name(RegisterBlock& r) {
    char* path = static_cast<char*>(far_pointer(r.ds, r.dx));
    if (!path) return dos_fail(r, PATH_NOT_FOUND);
    size_t length = strnlen(path, PATH_BYTES);
    constexpr char UNIQUE[] = "XXXXXX";
    if (length + sizeof UNIQUE > PATH_BYTES) return dos_fail(r, PATH_NOT_FOUND);
    std::memcpy(path + length, UNIQUE, sizeof UNIQUE);
    int fd = mkostemp(path, O_CLOEXEC);
    if (fd < 0) {
        path[length] = 0;
        return dos_fail(r, error_of(errno));
    }
    mode_t mask = umask(0);  // the rights a plain create gives, not the private ones of a temporary file
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return give_handle(r, fd);
}

// 56h: renames DS:DX to ES:DI. DOS refuses a new name that exists; here a regular file of
// that name is replaced in the same step, and the new file takes on its access rights, as a
// file written over keeps them. A folder, a link, a device, a pipe or a socket is never replaced.
uint16_t rename_file(RegisterBlock& r) {
    const char* from = path_at(r);
    const char* to = static_cast<const char*>(far_pointer(r.es, r.di));
    if (!from || !to) return dos_fail(r, PATH_NOT_FOUND);
    struct stat there;
    if (lstat(to, &there) == 0) {
        if (!S_ISREG(there.st_mode)) return dos_fail(r, ACCESS_DENIED);
        chmod(from, there.st_mode & 07777);
    }
    if (rename(from, to) != 0) return dos_fail(r, error_of(errno));
    return 0;
}

// 71A0h: the volume that holds the path at DS:DX (DOS takes its root; here any folder names
// the volume it is on): CX the longest file name, DX the longest path, BX what names keep,
// and the file system's name into the CX bytes at ES:DI.
uint16_t volume_information(RegisterBlock& r) {
    const char* path = path_at(r);
    if (!path) return dos_fail(r, PATH_NOT_FOUND);
    long name_max = pathconf(path, _PC_NAME_MAX);
    if (name_max < 0 && errno == ENOENT) return dos_fail(r, PATH_NOT_FOUND);
    if (char* system_name = static_cast<char*>(far_pointer(r.es, r.di)); system_name && r.cx > 0)
        std::snprintf(system_name, r.cx, "HOST");
    constexpr uint16_t CASE_SENSITIVE = 0x0001, CASE_KEPT = 0x0002, LONG_NAMES = 0x4000;
    r.bx = CASE_SENSITIVE | CASE_KEPT | LONG_NAMES;
    r.cx = static_cast<uint16_t>(name_max > 0 && name_max < PATH_BYTES ? name_max : 255);
    r.dx = PATH_BYTES - 1;
    return 0;
}

// 4400h: device information of handle BX in DX: bit 7 a device, bits 0 and 1 the console
// (a terminal on this machine).
uint16_t device_information(RegisterBlock& r) {
    int fd = r.bx < FIRST_FILE_HANDLE ? r.bx : -1;
    if (const OpenFile* file = file_of(r.bx)) fd = file->fd;
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) return dos_fail(r, INVALID_HANDLE);
    r.dx = isatty(fd) ? DEVICE_IS_DEVICE | DEVICE_IS_CONSOLE : S_ISCHR(status.st_mode) ? DEVICE_IS_DEVICE : 0;
    return 0;
}

void put_le32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// 71A6h: information on the file of handle BX into the 52 bytes at DS:DX: attributes, times,
// the volume's serial number, size, links and the file's index on the volume. Two handles
// on one file, by any names, give the same serial number and index.
uint16_t file_information(RegisterBlock& r) {
    OpenFile* file = file_of(r.bx);
    if (!file) return dos_fail(r, INVALID_HANDLE);
    uint8_t* out = static_cast<uint8_t*>(far_pointer(r.ds, r.dx));
    struct stat status;
    if (!out || fstat(file->fd, &status) != 0) return dos_fail(r, ACCESS_DENIED);
    std::memset(out, 0, FILE_INFORMATION_BYTES);
    put_le32(out, S_ISDIR(status.st_mode) ? ATTRIBUTE_FOLDER : ATTRIBUTE_ARCHIVE);
    // Times count 100 ns since 1601.
    constexpr uint64_t UNIX_EPOCH = 116444736000000000ull;
    const timespec times[3] = {status.st_ctim, status.st_atim, status.st_mtim};
    for (int i = 0; i < 3; ++i) {
        uint64_t t = UNIX_EPOCH + static_cast<uint64_t>(times[i].tv_sec) * 10000000 + static_cast<uint64_t>(times[i].tv_nsec) / 100;
        put_le32(out + 4 + 8 * i, static_cast<uint32_t>(t));
        put_le32(out + 8 + 8 * i, static_cast<uint32_t>(t >> 32));
    }
    uint64_t device = status.st_dev, size = static_cast<uint64_t>(status.st_size), index = status.st_ino;
    put_le32(out + FILE_INFORMATION_VOLUME, static_cast<uint32_t>(device ^ (device >> 32)));
    put_le32(out + 32, static_cast<uint32_t>(size >> 32));
    put_le32(out + 36, static_cast<uint32_t>(size));
    put_le32(out + 40, static_cast<uint32_t>(status.st_nlink));
    put_le32(out + FILE_INFORMATION_INDEX, static_cast<uint32_t>(index >> 32));
    put_le32(out + FILE_INFORMATION_INDEX + 4, static_cast<uint32_t>(index));
    return 0;
}
}  // namespace

void reset_dos() {
    for (OpenFile& file : dos.files) {
        if (file.fd > 2) close_file(file);
        file = OpenFile{};
    }
}

uint16_t dos_service(RegisterBlock& r) {
    idle_work();
    switch (r.ax >> 8) {
    case DOS_GET_TRANSFER_AREA: {  // get the transfer area: ES:BX
        FarAddress a = far_address(transfer_area());
        r.es = a.segment;
        r.bx = a.offset;
        return 0;
    }
    case DOS_CREATE: return create_file(r);
    case DOS_OPEN: {
        uint8_t access = r.ax & 0x07;
        if (access > 2) return dos_fail(r, INVALID_FUNCTION);
        return open_file(r, access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR);
    }
    case DOS_CLOSE: {
        OpenFile* file = file_of(r.bx);
        if (!file) return dos_fail(r, INVALID_HANDLE);
        close_file(*file);
        return 0;
    }
    case DOS_READ: return transfer(r, false);
    case DOS_WRITE: return transfer(r, true);
    case DOS_DELETE: {
        const char* path = path_at(r);
        if (!path) return dos_fail(r, PATH_NOT_FOUND);
        struct stat status;
        // DOS deletes files: a folder, or a host device, pipe or socket, stays.
        if (lstat(path, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
            return dos_fail(r, ACCESS_DENIED);
        if (unlink(path) != 0) return dos_fail(r, error_of(errno));
        return 0;
    }
    case DOS_SEEK: return seek(r);
    case DOS_ATTRIBUTES: return attributes(r);
    case DOS_DEVICE_CONTROL:
        if ((r.ax & 0xFF) != DEVICE_INFORMATION) return dos_fail(r, INVALID_FUNCTION);
        return device_information(r);
    case DOS_FIND_FIRST: return find_first(r);
    case DOS_FIND_NEXT: return find_next(r);
    case DOS_RENAME: return rename_file(r);
    case DOS_CREATE_NEW_NAME: return create_new_name(r);
    case DOS_TRUE_NAME: return true_name(r);
    case DOS_LONG_NAMES:
        if ((r.ax & 0xFF) == VOLUME_INFORMATION) return volume_information(r);
        if ((r.ax & 0xFF) != FILE_INFORMATION) return dos_fail(r, INVALID_FUNCTION);
        return file_information(r);
    default: return dos_fail(r, INVALID_FUNCTION);
    }
}
