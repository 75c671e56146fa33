// DOS's file and directory services, through interrupt 21h, on real files.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "files.h"
#include "pc/interrupts.h"
#include "pc/segments.h"
#include "pc/testing.h"

namespace {
class Dos : public ::testing::Test {
protected:
    TempFolder folder;

    void SetUp() override { pc_reset(); }
    void TearDown() override { pc_reset(); }  // closes what a test left open, before the folder goes
    std::string path(const std::string& name) const { return folder / name; }
    // Writes through the host's own library, so a test's files do not depend on the services under
    // test. The temporary stream closes at the end of the statement, so the content is on disk
    // before DOS opens the file.
    void write_file(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
    }
};

// One block serves for input and output, so results overwrite the arguments and callers must load
// AX again before each call. The returned flags have carry set on failure, with the error code in
// AX.
uint16_t dos(RegisterBlock& r) { return system_call(0x21, &r, &r); }

// Puts the address in DS:DX, where most of these services look for a name or buffer. The memory
// must outlive the interrupt call, so paths needed later are kept in named strings.
void point_at(RegisterBlock& r, const void* p) {
    FarAddress a = far_address(p);
    r.ds = a.segment;
    r.dx = a.offset;
}

// The access mode goes in AL: 0 reads, 2 reads and writes. On success r.ax is the handle, which
// callers must copy before they use r again.
uint16_t open_file(const std::string& path, uint8_t mode, RegisterBlock& r) {
    r = RegisterBlock{};
    r.ax = static_cast<uint16_t>(0x3D00 | mode);
    point_at(r, path.c_str());
    return dos(r);
}

TEST_F(Dos, CreateWriteSeekReadCloseDelete) {
    std::string file = path("A.FLI");
    RegisterBlock r{};
    r.ax = 0x3C00;
    point_at(r, file.c_str());
    ASSERT_EQ(dos(r) & FLAG_CARRY, 0);
    uint16_t handle = r.ax;
    EXPECT_GE(handle, 5);  // after DOS's standard devices

    const char text[] = "0123456789";
    r = RegisterBlock{};
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = 10;
    point_at(r, text);
    ASSERT_EQ(dos(r) & FLAG_CARRY, 0);
    EXPECT_EQ(r.ax, 10);

    struct SeekCase { uint8_t origin; int32_t offset; uint32_t expected; };
    // Each seek starts where the last one ended: 3 from the start, 2 further to 5, 1 before the
    // end of ten bytes to 9, then 9 back to 0. The read below relies on ending at 0.
    for (SeekCase c : {SeekCase{0, 3, 3}, SeekCase{1, 2, 5}, SeekCase{2, -1, 9}, SeekCase{1, -9, 0}}) {
        r = RegisterBlock{};
        r.ax = static_cast<uint16_t>(0x4200 | c.origin);
        r.bx = handle;
        // CX:DX carries the signed offset in two halves, so -1 is sent as FFFF and FFFF. The new
        // position comes back in DX:AX.
        r.cx = static_cast<uint16_t>(static_cast<uint32_t>(c.offset) >> 16);
        r.dx = static_cast<uint16_t>(c.offset);
        ASSERT_EQ(dos(r) & FLAG_CARRY, 0);
        EXPECT_EQ(uint32_t{r.dx} << 16 | r.ax, c.expected) << "origin " << int(c.origin);
    }

    // Zeroed, so that the ten bytes read are followed by a terminator for the string comparison.
    char back[16] = {};
    r = RegisterBlock{};
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = 16;
    point_at(r, back);
    ASSERT_EQ(dos(r) & FLAG_CARRY, 0);
    EXPECT_EQ(r.ax, 10);  // a short count at the end of the file
    EXPECT_STREQ(back, text);

    r = RegisterBlock{};
    r.ax = 0x3E00;
    r.bx = handle;
    EXPECT_EQ(dos(r) & FLAG_CARRY, 0);
    // The first close may have changed AX and BX, so both are loaded again for the second.
    r.ax = 0x3E00;
    r.bx = handle;
    EXPECT_EQ(dos(r) & FLAG_CARRY, FLAG_CARRY);  // closed already
    EXPECT_EQ(r.ax, 6);

    r = RegisterBlock{};
    r.ax = 0x4100;
    point_at(r, file.c_str());
    EXPECT_EQ(dos(r) & FLAG_CARRY, 0);
    // Asks the host, not DOS, whether the file is really gone.
    EXPECT_NE(access(file.c_str(), F_OK), 0);
}

TEST_F(Dos, CreateTruncatesAnExistingFile) {
    write_file("old", "something long");
    std::string file = path("old");
    RegisterBlock r{};
    r.ax = 0x3C00;
    point_at(r, file.c_str());
    ASSERT_EQ(dos(r) & FLAG_CARRY, 0);
    // The size is taken while the new handle is still open, so creating alone must have emptied
    // the file.
    struct stat status;
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 0);
}

TEST_F(Dos, FailuresSetCarryWithTheErrorCode) {
    RegisterBlock r{};
    EXPECT_EQ(open_file(path("missing"), 0, r) & FLAG_CARRY, FLAG_CARRY);
    EXPECT_EQ(r.ax, 2);  // file not found

    // A missing folder on the way gives the same code as a missing file, not DOS's separate code 3
    // for a path not found.
    EXPECT_EQ(open_file(path("nowhere/file"), 0, r) & FLAG_CARRY, FLAG_CARRY);
    EXPECT_EQ(r.ax, 2);

    ASSERT_EQ(mkdir(path("DIR.FLI").c_str(), 0755), 0);
    EXPECT_EQ(open_file(path("DIR.FLI"), 0, r) & FLAG_CARRY, FLAG_CARRY);
    EXPECT_EQ(r.ax, 5);  // access denied: a folder is no file

    r = RegisterBlock{};
    r.ax = 0x3F00;
    r.bx = 999;
    r.cx = 1;
    char byte;
    point_at(r, &byte);
    EXPECT_EQ(dos(r) & FLAG_CARRY, FLAG_CARRY);
    EXPECT_EQ(r.ax, 6);  // invalid handle

    r = RegisterBlock{};
    r.ax = 0x4100;
    std::string missing = path("missing");
    point_at(r, missing.c_str());
    EXPECT_EQ(dos(r) & FLAG_CARRY, FLAG_CARRY);
    EXPECT_EQ(r.ax, 2);
}

// The file itself may be written by its owner, so the refusal must come from the access mode of
// the handle.
TEST_F(Dos, ReadOnlyAccessRefusesWrites) {
    write_file("ro", "abc");
    RegisterBlock r{};
    ASSERT_EQ(open_file(path("ro"), 0, r) & FLAG_CARRY, 0);
    uint16_t handle = r.ax;
    r = RegisterBlock{};
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = 1;
    point_at(r, "x");
    EXPECT_EQ(dos(r) & FLAG_CARRY, FLAG_CARRY);
}

TEST_F(Dos, TransferAreaAddressComesBackInEsBx) {
    RegisterBlock r{};
    r.ax = 0x2F00;
    ASSERT_EQ(dos(r) & FLAG_CARRY, 0);
    EXPECT_NE(far_pointer(r.es, r.bx), nullptr);
}

// Lists all matches by a find first and then find next until carry is set; no match gives an empty
// list. Both calls leave their result in the transfer area, where the name starts at byte 30, so
// the pointer is fetched once and each name is copied before the next call overwrites it.
std::vector<std::string> find_all(const std::string& pattern, uint16_t attribute = 0) {
    RegisterBlock r{};
    r.ax = 0x2F00;
    system_call(0x21, &r, &r);
    const char* name = static_cast<const char*>(far_pointer(r.es, static_cast<uint16_t>(r.bx + 30)));
    std::vector<std::string> found;
    r = RegisterBlock{};
    r.ax = 0x4E00;
    r.cx = attribute;
    point_at(r, pattern.c_str());
    uint16_t flags = system_call(0x21, &r, &r);
    while (!(flags & FLAG_CARRY)) {
        found.push_back(name);
        r = RegisterBlock{};
        r.ax = 0x4F00;
        flags = system_call(0x21, &r, &r);
    }
    return found;
}

TEST_F(Dos, FindMatchesRegularVisibleFlisInNameOrder) {
    // With attribute 0, the hidden name, the folder, the pipe and the socket must stay out, and
    // x.fli.bak does not end in the pattern. A link to a regular file counts as one, and long
    // names come back whole.
    for (const char* name : {"b.fli", "A.FLI", "c.Fli", "notes.txt", ".hidden.fli", "x.fli.bak", "long name of a file.fli"})
        write_file(name, "x");
    ASSERT_EQ(mkdir(path("folder.fli").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("pipe.fli").c_str(), 0644), 0);
    ASSERT_EQ(symlink(path("b.fli").c_str(), path("link.fli").c_str()), 0);
    ASSERT_TRUE(make_socket(path("sock.fli")));

    // Letter case does not order names.
    const std::vector<std::string> expected = {"A.FLI", "b.fli", "c.Fli", "link.fli", "long name of a file.fli"};
    EXPECT_EQ(find_all(folder.path + "/*.FLI"), expected);

    // The working directory belongs to the whole process, so it is put back for later tests.
    // getcwd allocates the string here, hence the free.
    char* back = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    EXPECT_EQ(find_all("*.FLI"), expected);
    ASSERT_EQ(chdir(back), 0);
    free(back);
}

// Numbered parts come out numbered, whatever order the folder keeps them in.
TEST_F(Dos, FindYieldsNumberedFilesInTheirOrder) {
    std::vector<std::string> parts;
    for (int i = 1; i <= 30; ++i) parts.push_back("PART" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".FLI");
    // 7 and 30 share no factor, so the index runs 0, 7, 14, 21, 28, 5 and so on, and makes each of
    // the thirty files once.
    for (int i = 0; i < 30; ++i) write_file(parts[(i * 7) % 30], "x");  // made out of order
    EXPECT_EQ(find_all(folder.path + "/*.FLI"), parts);
}

TEST_F(Dos, FindWithNoMatchFailsWithFileNotFound) {
    write_file("a.txt", "x");
    RegisterBlock r{};
    r.ax = 0x4E00;
    std::string pattern = folder.path + "/*.FLI";
    point_at(r, pattern.c_str());
    EXPECT_EQ(system_call(0x21, &r, &r) & FLAG_CARRY, FLAG_CARRY);
    EXPECT_EQ(r.ax, 2);
    // A find next after a failed find first has its own code, unlike the 2 of the first call.
    r = RegisterBlock{};
    r.ax = 0x4F00;
    EXPECT_EQ(system_call(0x21, &r, &r) & FLAG_CARRY, FLAG_CARRY);
    EXPECT_EQ(r.ax, 18);  // no more files
}
}  // namespace

namespace {
// Takes the name in DS:SI and the result in ES:DI. The static buffer is used again by the next
// call, so the result is returned as a copy.
std::string true_name(const std::string& path) {
    static char out[PATH_BYTES];
    RegisterBlock r{};
    r.ax = 0x6000;
    FarAddress in = far_address(path.c_str());
    r.ds = in.segment;
    r.si = in.offset;
    FarAddress o = far_address(out);
    r.es = o.segment;
    r.di = o.offset;
    if (system_call(0x21, &r, &r) & FLAG_CARRY) return "failed";
    return out;
}

TEST_F(Dos, TrueNameIsWhereTheLinksLeadAlsoToAFileNotThereYet) {
    write_file("A.FLI", "x");
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("../A.FLI", path("sub/up.fli").c_str()), 0);    // relative to its folder
    ASSERT_EQ(symlink("sub/up.fli", path("twice.fli").c_str()), 0);   // a link to a link
    ASSERT_EQ(symlink(path("new.fli").c_str(), path("dangling.fli").c_str()), 0);
    ASSERT_EQ(symlink("loop.fli", path("loop.fli").c_str()), 0);
    EXPECT_EQ(true_name(path("A.FLI")), path("A.FLI"));
    // The link's text replaces its name within the link's folder and the dots are not folded:
    // sub/up.fli holding ../A.FLI becomes sub/../A.FLI.
    EXPECT_EQ(true_name(path("sub/up.fli")), path("sub/../A.FLI"));
    EXPECT_EQ(true_name(path("twice.fli")), path("sub/../A.FLI"));
    // The target need not exist, nor, in the next check, the folder it would lie in.
    EXPECT_EQ(true_name(path("dangling.fli")), path("new.fli"));
    EXPECT_EQ(true_name(path("missing/new.fli")), path("missing/new.fli"));
    EXPECT_EQ(true_name("A.FLI"), "A.FLI") << "a relative name stays relative";
    // A link to itself has no end to reach, so the call must fail rather than go round for ever.
    EXPECT_EQ(true_name(path("loop.fli")), "failed");
}

// Function 43h with AL 0 reads the attributes into CX. 0xFFFF stands for failure.
uint16_t attributes_of(const std::string& name) {
    RegisterBlock r{};
    r.ax = 0x4300;
    point_at(r, name.c_str());
    return (dos(r) & FLAG_CARRY) ? 0xFFFF : r.cx;
}

TEST_F(Dos, AttributesTellAFileAFolderADeviceAndWhatMayNotBeWritten) {
    write_file("A.FLI", "x");
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
    // Bit 0x20 is archive, 0x10 folder, 0x40 device and 0x01 read-only. A plain file must have
    // exactly 0x20, while folders and devices are checked for their own bit only.
    EXPECT_EQ(attributes_of(path("A.FLI")), 0x20);
    EXPECT_EQ(attributes_of(path("sub")) & 0x10, 0x10);
    EXPECT_EQ(attributes_of("/dev/null") & 0x40, 0x40);
    EXPECT_EQ(attributes_of(path("pipe")) & 0x40, 0x40);
    EXPECT_EQ(attributes_of(path("none")), 0xFFFF);
    if (geteuid() != 0) {  // root may write anything
        chmod(path("A.FLI").c_str(), 0444);
        // 0x20 for the file plus 0x01, because its rights no longer allow writing.
        EXPECT_EQ(attributes_of(path("A.FLI")), 0x21);
    }
}

TEST_F(Dos, ANewNameIsMadeOnceAndRenamingReplacesOnlyARegularFile) {
    // DOS writes the finished name back over the start it was given, so the buffer must be
    // writable and have room for the six characters added.
    static char name[PATH_BYTES];
    std::string start = path("out.fli.part-");
    std::memcpy(name, start.c_str(), start.size() + 1);
    RegisterBlock r{};
    r.ax = 0x5A00;
    point_at(r, name);
    ASSERT_EQ(dos(r) & FLAG_CARRY, 0);
    std::string made = name;
    EXPECT_EQ(made.size(), start.size() + 6);
    EXPECT_EQ(made.rfind(start, 0), 0u);
    struct stat status;
    ASSERT_EQ(stat(made.c_str(), &status), 0);
    // umask can only be read by setting it, so it is set to 0 and put back at once. A mask of 022
    // would make the expected rights 0644.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << "the rights of a plain create";
    // The handle must move from AX to BX before AX takes the next function number.
    r.bx = r.ax;
    r.ax = 0x3E00;
    ASSERT_EQ(dos(r) & FLAG_CARRY, 0);

    // The old name goes in DS:DX and the new one in ES:DI. A success uses up the made file, so the
    // refusals are tried first.
    auto rename_to = [&](const std::string& to) {
        RegisterBlock n{};
        n.ax = 0x5600;
        point_at(n, made.c_str());
        FarAddress t = far_address(to.c_str());
        n.es = t.segment;
        n.di = t.offset;
        return (dos(n) & FLAG_CARRY) == 0;
    };
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
    // A.FLI does not exist yet, so the refusal below is for the link itself, not for what it leads
    // to.
    ASSERT_EQ(symlink("A.FLI", path("link").c_str()), 0);
    EXPECT_FALSE(rename_to(path("folder")));
    EXPECT_FALSE(rename_to(path("pipe")));
    EXPECT_FALSE(rename_to(path("link")));
    write_file("A.FLI", "old");
    chmod(path("A.FLI").c_str(), 0600);
    EXPECT_TRUE(rename_to(path("A.FLI")));
    ASSERT_EQ(stat(path("A.FLI").c_str(), &status), 0);
    // The made file was never written to, while the old one held three bytes, so size 0 shows
    // whose content remains.
    EXPECT_EQ(status.st_size, 0) << "the new file took the name";
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "with the rights of the file it replaced";
    EXPECT_NE(access(made.c_str(), F_OK), 0);
}

TEST_F(Dos, FileInformationTellsOneFileByAnyNameFromAnother) {
    write_file("A.FLI", "abc");
    write_file("B.FLI", "abc");
    ASSERT_EQ(link(path("A.FLI").c_str(), path("hard.fli").c_str()), 0);
    // Returns the volume's serial number, 4 bytes at 28, joined to the file's index on it, 8 bytes
    // at 44. Together they identify a file whatever name opened it.
    auto place = [&](const std::string& name) {
        RegisterBlock r;
        if (open_file(name, 0, r) & FLAG_CARRY) return std::string("failed");
        uint16_t handle = r.ax;
        uint8_t information[52];
        r = RegisterBlock{};
        r.ax = 0x71A6;
        r.bx = handle;
        point_at(r, information);
        uint16_t flags = dos(r);
        // Closed before the flags are looked at, so a failed query leaves no handle open.
        r.ax = 0x3E00;
        r.bx = handle;
        dos(r);
        if (flags & FLAG_CARRY) return std::string("failed");
        EXPECT_EQ(information[36], 3) << "the size";
        // A.FLI and hard.fli are two names of one file, hence 2; B.FLI has one.
        EXPECT_EQ(information[40], name.find("B.FLI") == std::string::npos ? 2 : 1) << "the links";
        // Built with explicit lengths, since these bytes may hold zeros that would cut a plain
        // string short.
        return std::string(reinterpret_cast<char*>(information + 28), 4) +
               std::string(reinterpret_cast<char*>(information + 44), 8);
    };
    EXPECT_EQ(place(path("A.FLI")), place(path("hard.fli")));
    EXPECT_NE(place(path("A.FLI")), place(path("B.FLI")));
}

TEST_F(Dos, DeviceInformationTellsATerminalFromAFileAndADevice) {
    write_file("A.FLI", "x");
    RegisterBlock r;
    ASSERT_EQ(open_file(path("A.FLI"), 0, r) & FLAG_CARRY, 0);
    uint16_t file = r.ax;
    ASSERT_EQ(open_file("/dev/null", 0, r) & FLAG_CARRY, 0);
    uint16_t null = r.ax;
    // Function 44h with AL 0 gives the device word in DX: bit 7 marks a character device, bits 0
    // and 1 console input and output. 0xFFFF stands for failure, as for a handle that is not open.
    auto information = [&](uint16_t handle) {
        RegisterBlock d{};
        d.ax = 0x4400;
        d.bx = handle;
        return (dos(d) & FLAG_CARRY) ? 0xFFFF : d.dx;
    };
    EXPECT_EQ(information(file), 0);
    EXPECT_EQ(information(null), 0x80);
    EXPECT_EQ(information(60), 0xFFFF);
    // Handle 0 depends on how the tests are run. A terminal must show all three bits; for anything
    // else bits 0 and 1 must be clear and bit 7 may be either.
    EXPECT_EQ(information(0) & 0x83, isatty(0) ? 0x83 : information(0) & 0x80);
}
}  // namespace

namespace {
// Reads go through a block read ahead; positions, writes and seeks must not notice it.
TEST_F(Dos, ReadingAheadLeavesPositionsWritesAndSeeksAsTheyWere) {
    std::string content(100000, '\0');
    // The letters repeat every 26 bytes, so a read from a slightly wrong position gives different
    // text.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    write_file("big", content);
    RegisterBlock r{};
    ASSERT_EQ(open_file(path("big"), 2, r) & FLAG_CARRY, 0);
    uint16_t handle = r.ax;
    auto call = [&](uint16_t ax, uint16_t cx, const void* buffer) {
        r = RegisterBlock{};
        r.ax = ax;
        r.bx = handle;
        r.cx = cx;
        point_at(r, buffer);
        EXPECT_EQ(dos(r) & FLAG_CARRY, 0);
        return r.ax;
    };
    // A seek by 0 from the current position moves nothing and returns where the handle stands.
    auto tell = [&] {
        r = RegisterBlock{};
        r.ax = 0x4201;
        r.bx = handle;
        dos(r);
        return uint32_t{r.dx} << 16 | r.ax;
    };
    char bytes[16] = {};
    EXPECT_EQ(call(0x3F00, 10, bytes), 10);
    EXPECT_EQ(std::string(bytes, 10), content.substr(0, 10));
    // The caller's position counts the ten bytes handed out, however many were fetched from the
    // file.
    EXPECT_EQ(tell(), 10u);
    EXPECT_EQ(call(0x4000, 5, "ABCDE"), 5);  // lands at 10, not after what was read ahead
    EXPECT_EQ(tell(), 15u);
    EXPECT_EQ(call(0x3F00, 5, bytes), 5);
    EXPECT_EQ(std::string(bytes, 5), content.substr(15, 5));
    std::vector<char> large(60000);
    // Runs from 20 to 60020, a long read right after short ones, so bytes already fetched must be
    // neither repeated nor skipped. 60000 still fits the 16-bit count.
    EXPECT_EQ(call(0x3F00, 60000, large.data()), 60000);
    EXPECT_EQ(std::string(large.data(), 60000), content.substr(20, 60000));
    EXPECT_EQ(call(0x3F00, 16, bytes), 16);
    EXPECT_EQ(std::string(bytes, 16), content.substr(60020, 16));
    r = RegisterBlock{};
    r.ax = 0x4202;  // one before the end
    r.bx = handle;
    // CX:DX is -1, which puts the position at 99999 of 100000, so a request for 16 bytes yields 1.
    r.cx = 0xFFFF;
    r.dx = 0xFFFF;
    ASSERT_EQ(dos(r) & FLAG_CARRY, 0);
    EXPECT_EQ(call(0x3F00, 16, bytes), 1);
    call(0x3E00, 0, nullptr);
    // Only the five bytes at 10 may differ from the start content. The file is closed first and
    // then read through the host, so the check sees what really reached it.
    content.replace(10, 5, "ABCDE");
    std::ifstream in(path("big"), std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, content);
}
}  // namespace
