/*
 * Checks the conversions between the header structs of an FLI file and their bytes, in both
 * directions. In most tests a buffer of bytes numbered by offset is parsed, the fields are
 * compared with the numbers at their places, and the struct is then written to a second buffer
 * that must equal the first. The expected values are constants worked out by hand, so a parser and
 * a writer that share a wrong offset still fail. The tests share no state: each fills its own
 * buffers.
 */
#include "fli/format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Bytes numbered by their offset show both the position and the byte order of every field.
template <size_t N>
void number_bytes(uint8_t (&bytes)[N]) {
    // The cast keeps the low byte, so the numbers are unique in arrays of up to 256 bytes.
    for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<uint8_t>(i);
}

TEST(FormatTest, FileHeaderFieldsSitAtTheirOffsetsLittleEndian) {
    uint8_t bytes[FLI_HEADER_BYTES];
    number_bytes(bytes);
    FliHeader header;
    fli_header_from_bytes(bytes, &header);
    EXPECT_EQ(header.size, 0x03020100u);
    EXPECT_EQ(header.magic, 0x0504);
    EXPECT_EQ(header.frame_count, 0x0706);
    EXPECT_EQ(header.width, 0x0908);
    EXPECT_EQ(header.height, 0x0B0A);
    EXPECT_EQ(header.depth, 0x0D0C);
    EXPECT_EQ(header.flags, 0x0F0E);
    EXPECT_EQ(header.speed, 0x1110);
    // The reserved bytes start at offset 18, so element 109 is byte 127, the last of the header.
    EXPECT_EQ(header.reserved[0], 18);
    EXPECT_EQ(header.reserved[109], 127);

    uint8_t back[FLI_HEADER_BYTES];
    fli_header_to_bytes(&header, back);
    EXPECT_EQ(std::memcmp(bytes, back, sizeof bytes), 0);
}

TEST(FormatTest, AnFlcsHeaderHasItsOwnFieldsAmongAnFlisReservedBytes) {
    uint8_t bytes[FLI_HEADER_BYTES];
    number_bytes(bytes);
    // The magic selects the layout, so it has to be in place before the parse: 12 AF at offsets 4
    // and 5 reads as 0xAF12.
    bytes[4] = 0x12;
    bytes[5] = 0xAF;
    FliHeader header;
    fli_header_from_bytes(bytes, &header);
    EXPECT_EQ(header.magic, FLC_MAGIC);
    EXPECT_EQ(header.width, 0x0908);
    EXPECT_EQ(header.height, 0x0B0A);
    // Four bytes from offset 16; the FLI layout takes only the first two and gives 0x1110.
    EXPECT_EQ(header.speed, 0x13121110u);
    EXPECT_EQ(header.aspect_x, 0x2726);
    EXPECT_EQ(header.aspect_y, 0x2928);
    EXPECT_EQ(header.first_frame, 0x53525150u);
    EXPECT_EQ(header.second_frame, 0x57565554u);
    EXPECT_EQ(fli_picture_width(&header), 0x0908);
    EXPECT_EQ(fli_picture_height(&header), 0x0B0A);

    uint8_t back[FLI_HEADER_BYTES];
    fli_header_to_bytes(&header, back);
    EXPECT_EQ(std::memcmp(bytes, back, sizeof bytes), 0);

    // An FLI's pictures are 320x200 whatever its header says, and its speed has 16 bits.
    bytes[4] = 0x11;
    fli_header_from_bytes(bytes, &header);
    EXPECT_EQ(header.speed, 0x1110u);
    // The struct still held 0x53525150 here from the parse above, so zero shows that parsing an
    // FLI resets the field.
    EXPECT_EQ(header.first_frame, 0u);
    EXPECT_EQ(fli_picture_width(&header), FLI_WIDTH);
    EXPECT_EQ(fli_picture_height(&header), FLI_HEIGHT);
}

TEST(FormatTest, FrameHeaderFieldsSitAtTheirOffsetsLittleEndian) {
    uint8_t bytes[FLI_FRAME_HEADER_BYTES];
    number_bytes(bytes);
    FliFrameHeader header;
    fli_frame_header_from_bytes(bytes, &header);
    EXPECT_EQ(header.size, 0x03020100u);
    EXPECT_EQ(header.magic, 0x0504);
    EXPECT_EQ(header.chunk_count, 0x0706);
    EXPECT_EQ(header.reserved[0], 8);
    EXPECT_EQ(header.reserved[7], 15);

    uint8_t back[FLI_FRAME_HEADER_BYTES];
    fli_frame_header_to_bytes(&header, back);
    EXPECT_EQ(std::memcmp(bytes, back, sizeof bytes), 0);
}

TEST(FormatTest, ChunkHeaderFieldsSitAtTheirOffsetsLittleEndian) {
    uint8_t bytes[FLI_CHUNK_HEADER_BYTES];
    number_bytes(bytes);
    FliChunkHeader header;
    fli_chunk_header_from_bytes(bytes, &header);
    EXPECT_EQ(header.size, 0x03020100u);
    EXPECT_EQ(header.type, 0x0504);

    uint8_t back[FLI_CHUNK_HEADER_BYTES];
    fli_chunk_header_to_bytes(&header, back);
    EXPECT_EQ(std::memcmp(bytes, back, sizeof bytes), 0);
}

TEST(FormatTest, SignedCountsAndHighBitsSurviveTheRoundTrip) {
    const uint8_t file_bytes[8] = {0xFE, 0xFF, 0xFF, 0xFF, 0x11, 0xAF, 0xFF, 0xFF};
    uint8_t bytes[FLI_HEADER_BYTES] = {};
    std::memcpy(bytes, file_bytes, sizeof file_bytes);
    FliHeader header;
    fli_header_from_bytes(bytes, &header);
    // Bytes with the high bit set must not spread a sign into an unsigned field, and a signed one
    // must keep it: FF FF is -1 as the frame count.
    EXPECT_EQ(header.size, 0xFFFFFFFEu);
    EXPECT_EQ(header.magic, FLI_MAGIC);
    EXPECT_EQ(header.frame_count, -1);

    FliFrameHeader frame{};
    frame.size = 64800;
    frame.magic = FLI_FRAME_MAGIC;
    frame.chunk_count = -2;
    uint8_t frame_bytes[FLI_FRAME_HEADER_BYTES];
    fli_frame_header_to_bytes(&frame, frame_bytes);
    // 64800 is 0xFD20, giving 20 FD 00 00, and -2 is 0xFFFE, giving FE FF. The reserved bytes
    // after these eight are not compared.
    const uint8_t expected[8] = {0x20, 0xFD, 0x00, 0x00, 0xFA, 0xF1, 0xFE, 0xFF};
    EXPECT_EQ(std::memcmp(frame_bytes, expected, sizeof expected), 0);
}

}  // namespace
