/*
 * Checks the DOS file services (create, open, seek, tell, read, write, delete) on files in a
 * temporary folder, and the text that belongs to an error code. Calls are judged from two sides:
 * by what they return and leave on disk, and by the INT 21h calls they cause. For the second side
 * a test turns recording on just before the calls of interest; dos_calls then picks the recorded
 * interrupts of one service, and piece_lengths reduces those to their byte counts.
 */
#include "fli/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/testing.h"
#include "files.h"

namespace {

namespace fs = std::filesystem;
// Mixes the three low bytes of the index, so that data put in the wrong piece is noticed: byte 0
// is 0x00 but byte 49152 (0xC000) is 0xC0. The low byte alone would repeat every 256 bytes, and
// 49152 is a multiple of 256.
Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i ^ i >> 8 ^ i >> 16);
    return b;
}

// The DOS calls of one service that were made while recording.
std::vector<RegisterBlock> dos_calls(uint8_t service) {
    std::vector<RegisterBlock> calls;
    for (const auto& e : pc_events()) {
        // DOS takes its service number in AH; AL holds a detail such as the open mode or the seek
        // origin, so it is left out of the comparison.
        if (e.kind == PcEvent::INTERRUPT && e.number == 0x21 && e.registers.ax >> 8 == service) {
            calls.push_back(e.registers);
        }
    }
    return calls;
}

// CX is the count asked for in a DOS read or write, not the count that was moved.
std::vector<uint16_t> piece_lengths(uint8_t service) {
    std::vector<uint16_t> lengths;
    for (const auto& r : dos_calls(service)) lengths.push_back(r.cx);
    return lengths;
}

class FileTest : public ::testing::Test {
protected:
    TempFolder folder;

    void SetUp() override { pc_reset(); }

    std::string path(const char* name) const { return folder / name; }

    std::string host_file(const char* name, const Bytes& contents) const {
        write_file(path(name), contents);
        return path(name);
    }
};

// 100000 bytes are 2 x 49152 + 1696. A DOS call counts in the 16 bits of CX, so a transfer this
// long cannot go in one piece.
TEST_F(FileTest, LongTransfersMoveInPiecesOf49152Bytes) {
    const Bytes data = pattern(100000);
    uint16_t out = file_create(path("long").c_str());
    ASSERT_NE(out, 0);
    pc_record(true);
    EXPECT_EQ(file_transfer(out, const_cast<uint8_t*>(data.data()), 100000, FILE_WRITE), 100000);
    EXPECT_EQ(piece_lengths(FILE_WRITE), (std::vector<uint16_t>{49152, 49152, 1696}));
    file_close(out);
    EXPECT_EQ(fs::file_size(path("long")), 100000u);

    uint16_t in = file_open(path("long").c_str(), 0);
    ASSERT_NE(in, 0);
    Bytes back(100000);
    pc_record(true);
    EXPECT_EQ(file_transfer(in, back.data(), 100000, FILE_READ), 100000);
    EXPECT_EQ(piece_lengths(FILE_READ), (std::vector<uint16_t>{49152, 49152, 1696}));
    EXPECT_EQ(back, data);  // each piece went to its own place in the buffer
    file_close(in);
}

TEST_F(FileTest, ReadsStopAtTheEndOfTheFile) {
    struct Case {
        const char* name;
        size_t file_size;
        int32_t start;
        int32_t count;
        int32_t moved;
        std::vector<uint16_t> pieces;
    };
    // A piece that moves less than it asked for ends the transfer. From 50000 bytes, 60000 are
    // asked: 49152 arrive, then 10848 are asked and 848 arrive. From 60000 bytes at 30000, the
    // first piece already falls short, so no second call is made. A count of zero or less makes no
    // call at all.
    const Case cases[] = {
        {"a header's worth from a 100-byte file", 100, 0, 128, 100, {128}},
        {"at the end of the file", 100, 100, 16, 0, {16}},
        {"a full first piece, then a short second one", 50000, 0, 60000, 50000, {49152, 10848}},
        {"a short first piece ends the transfer", 60000, 30000, 100000, 30000, {49152}},
        {"nothing asked", 100, 0, 0, 0, {}},
        {"a negative count", 100, 0, -5, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes contents = pattern(c.file_size);
        uint16_t handle = file_open(host_file("in", contents).c_str(), 0);
        ASSERT_NE(handle, 0);
        ASSERT_EQ(file_seek(handle, c.start, 0), c.start);
        // The filler shows whether a read wrote past what it reported; the buffer is longer than
        // the largest move, 50000, so the byte checked after it exists.
        Bytes buffer(100000, 0xCC);
        // Recording is started anew in each round, because the pieces compared below must be this
        // case's alone.
        pc_record(true);
        EXPECT_EQ(file_transfer(handle, buffer.data(), c.count, FILE_READ), c.moved);
        EXPECT_EQ(piece_lengths(FILE_READ), c.pieces);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.moved, contents.begin() + c.start));
        EXPECT_EQ(buffer[static_cast<size_t>(c.moved)], 0xCC);
        file_close(handle);
    }
}

// No file was opened as 999. A failed transfer counts as 0 bytes moved, not as a negative error
// code.
TEST_F(FileTest, TransferOnAFailingServiceMovesNothing) {
    Bytes buffer(10);
    EXPECT_EQ(file_transfer(999, buffer.data(), 10, FILE_READ), 0);
    EXPECT_EQ(file_transfer(999, buffer.data(), 10, FILE_WRITE), 0);
}

// The last argument is the origin: 0 the start, 1 the current position, 2 the end. So -28 from 128
// gives 100, and -1 from the end of 200000 bytes gives 199999. A target before the start, or a
// closed handle, gives -1.
TEST_F(FileTest, SeekAndTell) {
    uint16_t handle = file_open(host_file("in", pattern(200000)).c_str(), 0);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(file_tell(handle), 0);
    EXPECT_EQ(file_seek(handle, 128, 0), 128);
    EXPECT_EQ(file_seek(handle, -28, 1), 100);
    EXPECT_EQ(file_seek(handle, 70000, 0), 70000);  // past 16 bits: the high word goes in CX, comes back in DX
    EXPECT_EQ(file_tell(handle), 70000);
    EXPECT_EQ(file_seek(handle, -1, 2), 199999);
    EXPECT_EQ(file_seek(handle, -300000, 1), -1);
    file_close(handle);
    EXPECT_EQ(file_seek(handle, 0, 0), -1);
    EXPECT_EQ(file_tell(handle), -1);
}

// The origin travels in AL and the offset in CX:DX, so 0x12345 from the end is AX 0x4202, CX
// 0x0001, DX 0x2345. file_tell is a seek by 0 from the current position, hence the second call of
// service 0x42 with AX 0x4201.
TEST_F(FileTest, ServicesGetDosRegisters) {
    std::string name = host_file("in", pattern(10));
    pc_record(true);
    uint16_t handle = file_open(name.c_str(), 0);
    file_seek(handle, 0x12345, 2);
    file_tell(handle);
    file_close(handle);
    uint16_t created = file_create(path("new").c_str());
    file_close(created);

    ASSERT_EQ(dos_calls(0x3D).size(), 1u);
    EXPECT_EQ(dos_calls(0x3D)[0].ax, 0x3D00);
    ASSERT_EQ(dos_calls(0x42).size(), 2u);
    EXPECT_EQ(dos_calls(0x42)[0].ax, 0x4202);
    EXPECT_EQ(dos_calls(0x42)[0].bx, handle);
    EXPECT_EQ(dos_calls(0x42)[0].cx, 0x0001);
    EXPECT_EQ(dos_calls(0x42)[0].dx, 0x2345);
    EXPECT_EQ(dos_calls(0x42)[1].ax, 0x4201);
    EXPECT_EQ(dos_calls(0x42)[1].cx, 0);
    EXPECT_EQ(dos_calls(0x42)[1].dx, 0);
    ASSERT_EQ(dos_calls(0x3E).size(), 2u);
    EXPECT_EQ(dos_calls(0x3E)[0].bx, handle);
    EXPECT_EQ(dos_calls(0x3E)[1].bx, created);
    ASSERT_EQ(dos_calls(0x3C).size(), 1u);
    EXPECT_EQ(dos_calls(0x3C)[0].cx, 0);
}

TEST_F(FileTest, OpenCreateAndDelete) {
    EXPECT_EQ(file_open(path("missing").c_str(), 0), 0);
    EXPECT_EQ(file_delete(path("missing").c_str()), 0);

    std::string name = host_file("old", pattern(500));
    uint16_t handle = file_create(name.c_str());
    ASSERT_NE(handle, 0);
    EXPECT_EQ(fs::file_size(name), 0u);  // an existing file is cut to nothing
    Bytes data = pattern(20);
    EXPECT_EQ(file_transfer(handle, data.data(), 20, FILE_WRITE), 20);
    EXPECT_EQ(file_seek(handle, 0, 0), 0);  // open for reading too
    Bytes back(20);
    EXPECT_EQ(file_transfer(handle, back.data(), 20, FILE_READ), 20);
    EXPECT_EQ(back, data);
    file_close(handle);

    EXPECT_EQ(file_delete(name.c_str()), 1);
    EXPECT_FALSE(fs::exists(name));
    EXPECT_EQ(file_create(path("no/such/folder").c_str()), 0);
}

// Zero and positive codes are no errors, since calls such as flc_create return a file handle in
// the same type. Negative codes outside the table, from -13 down to the lowest 16-bit value, must
// fall back to the unknown error.
TEST(ErrorTextTest, EveryCodeHasItsText) {
    const std::pair<FliError, const char*> texts[] = {
        {0, "Everything seems ok"},
        {3, "Everything seems ok"},
        {5, "Everything seems ok"},
        {32767, "Everything seems ok"},
        {-1, "Unknown error"},
        {-2, "Out of memory"},
        {-3, "Can't find file"},
        {-4, "Can't make file (disk write-protected?)"},
        {-5, "Not correct type of file"},
        {-6, "File internally damaged"},
        {-7, "Wrong resolution, not 320x200"},
        {-8, "File too short"},
        {-9, "Unable to write all of file"},
        {-10, "Error during seek"},
        {-11, "File already finished"},
        {-12, "Too large for any display mode"},
        {-13, "Unknown error"},
        {-32768, "Unknown error"},
    };
    for (const auto& [code, text] : texts) EXPECT_STREQ(fli_error_text(code), text) << code;
}

}  // namespace
