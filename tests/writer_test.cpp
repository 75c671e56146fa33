/*
 * Checks the FLI writer at two levels: fli_assemble_frame, which builds one frame in a buffer, and
 * the calls that create a file, add frames and finish it. parse_frame and packet_length take the
 * written bytes apart, while decode_frame and read_pictures play them back for comparison with the
 * source pictures. A file goes through fli_create, then fli_next_frame with the picture before it,
 * null for the first, then fli_finish, which gets the last picture and a screen to read frame one
 * back into. The later tests have calls refused or writes cut short and check the codes and what
 * is left behind.
 */
#include "fliwrite/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fli/decode.h"
#include "fli/read.h"
#include "pc/testing.h"
#include "child.h"
#include "files.h"
#include "unchanged.h"
#include "picture.h"

namespace {

Picture noise(std::mt19937& random) {
    Picture p;
    for (uint8_t& b : p.pixels) b = static_cast<uint8_t>(random());
    for (uint8_t& b : p.colours) b = static_cast<uint8_t>(random() % 64);
    return p;
}

Picture stripes(int width, int phase) {
    Picture p;
    // The stripe's number, (column + phase) / width, times 37 is cut to a byte: with width 3 and
    // phase 1, columns 0 and 1 form stripe 0 and column 2 starts stripe 1. The colour map depends
    // on neither argument, so two such pictures differ in pixels alone.
    for (size_t i = 0; i < 64000; ++i) p.pixels[i] = static_cast<uint8_t>((i % 320 + phase) / width * 37);
    for (size_t i = 0; i < 768; ++i) p.colours[i] = static_cast<uint8_t>(i * 5 % 64);
    return p;
}

// A chunk of a frame: its type, its size, and where its data begins in the file's bytes.
struct Chunk {
    uint16_t type;
    // Counts the chunk's own header and its pad byte, so adding it to a header's position gives
    // the next header.
    uint32_t size;
    size_t data;
};

struct Frame {
    FliFrameHeader header;
    size_t start;
    std::vector<Chunk> chunks;
};

// Walks from header to header by the sizes stored in them, so `start` has to be the first byte of
// a whole frame. The offsets in the result are positions in `bytes`, not in the frame.
Frame parse_frame(const Bytes& bytes, size_t start) {
    Frame frame{};
    frame.start = start;
    fli_frame_header_from_bytes(bytes.data() + start, &frame.header);
    size_t at = start + FLI_FRAME_HEADER_BYTES;
    for (int16_t i = 0; i < frame.header.chunk_count; ++i) {
        FliChunkHeader chunk;
        fli_chunk_header_from_bytes(bytes.data() + at, &chunk);
        frame.chunks.push_back({chunk.type, chunk.size, at + FLI_CHUNK_HEADER_BYTES});
        at += chunk.size;
    }
    return frame;
}

// The length of a chunk's data as its packets say, without the pad byte.
size_t packet_length(const Bytes& bytes, const Chunk& chunk) {
    const uint8_t* d = bytes.data() + chunk.data;
    size_t at = 0;
    switch (chunk.type) {
    case FLI_CHUNK_COLOURS:
        at = 2;
        // A count of 0 stands for 256 colours: the whole map is one packet, 2 + 2 + 768 = 772
        // bytes of data, or 778 with the chunk's header of 6.
        for (size_t packets = read_u16(d); packets > 0; --packets) at += 2 + 3 * (d[at + 1] == 0 ? 256 : d[at + 1]);
        return at;
    case FLI_CHUNK_LINE_DELTA:
        // The line count is the second word, so the lines begin at byte 4. In a packet a positive
        // count is followed by that many bytes, a negative one by the single byte it repeats, and
        // 0 by nothing.
        at = 4;
        for (size_t rows = read_u16(d + 2); rows > 0; --rows) {
            for (size_t packets = d[at++]; packets > 0; --packets) {
                int8_t count = static_cast<int8_t>(d[at + 1]);
                at += 2 + (count > 0 ? static_cast<size_t>(count) : count < 0 ? 1 : 0);
            }
        }
        return at;
    case FLI_CHUNK_BYTE_RUN:
        for (int rows = 0; rows < 200; ++rows) {
            for (size_t packets = d[at++]; packets > 0; --packets) {
                // The signs mean the reverse of a line delta's: a count of 5 repeats one byte, and
                // -5 is followed by five bytes of its own. There is no skip byte, so the packet's
                // head is 1 byte long.
                int8_t count = static_cast<int8_t>(d[at]);
                at += 1 + (count >= 0 ? 1 : static_cast<size_t>(-count));
            }
        }
        return at;
    default:
        return 64000;
    }
}

class Writer : public ::testing::Test {
protected:
    TempFolder folder;
    // Tests may swap these pointers, as TearDown frees all three alike, whatever each one holds by
    // then.
    Screen* current = nullptr;
    Screen* previous = nullptr;
    Screen* target = nullptr;
    Bytes buffer = Bytes(FLI_FRAME_BUFFER_BYTES, 0);

    void SetUp() override {
        pc_reset();
        current = screen_alloc_full();
        previous = screen_alloc_full();
        target = screen_alloc_full();
        // A fatal failure in SetUp keeps the test's body from running, so the tests use the
        // screens without checking them again.
        ASSERT_TRUE(current && previous && target);
    }
    void TearDown() override {
        screen_free(current);
        screen_free(previous);
        screen_free(target);
    }

    std::string path(const char* name) const { return folder / name; }
    static bool holds(const Screen* screen, const Picture& picture) { return picture_of(screen) == picture; }
    Frame assemble(const Picture& from, const Picture& to, uint16_t kind) {
        // Clears the last frame, so that bytes left from it cannot pass for this one's. The Frame
        // returned holds offsets into `buffer`, which the next call overwrites.
        std::fill(buffer.begin(), buffer.end(), 0);
        uint32_t length = fli_assemble_frame(buffer.data(), from.pixels.data(), from.colours.data(),
                                             to.pixels.data(), to.colours.data(), kind);
        Frame frame = parse_frame(buffer, 0);
        EXPECT_EQ(frame.header.size, length);
        return frame;
    }
};

TEST_F(Writer, IdenticalPicturesGiveABareFrame) {
    Picture picture = stripes(7, 0);
    Frame frame = assemble(picture, picture, FLI_CHUNK_LINE_DELTA);
    EXPECT_EQ(frame.header.size, 16u);
    EXPECT_EQ(frame.header.magic, FLI_FRAME_MAGIC);
    EXPECT_EQ(frame.header.chunk_count, 0);
    EXPECT_TRUE(std::all_of(frame.header.reserved, frame.header.reserved + 8, [](uint8_t b) { return b == 0; }));
}

TEST_F(Writer, ColoursOrPixelsAloneGiveOneChunk) {
    Picture before = stripes(7, 0);
    Picture colours = before;
    colours.colours[300] ^= 1;
    Frame frame = assemble(before, colours, FLI_CHUNK_LINE_DELTA);
    ASSERT_EQ(frame.header.chunk_count, 1);
    EXPECT_EQ(frame.chunks[0].type, FLI_CHUNK_COLOURS);
    // Byte 300 belongs to colour 100. The chunk has a header of 6, a packet count of 2, a skip, a
    // count and 3 colour bytes: 13 in all, made 14 by the pad byte.
    EXPECT_EQ(frame.chunks[0].size, 14u);
    EXPECT_EQ(frame.header.size, 30u);

    Picture pixels = before;
    pixels.pixels[1000] ^= 1;
    frame = assemble(before, pixels, FLI_CHUNK_LINE_DELTA);
    ASSERT_EQ(frame.header.chunk_count, 1);
    EXPECT_EQ(frame.chunks[0].type, FLI_CHUNK_LINE_DELTA);
    EXPECT_EQ(frame.header.size, 16 + frame.chunks[0].size);
}

TEST_F(Writer, ByteRunFrameCarriesTheWholeColourMapAndPicture) {
    Picture picture = stripes(7, 0);
    std::fill(buffer.begin(), buffer.end(), 0);
    // A byte-run frame stands on its own, so the previous pixels and colours may be null.
    uint32_t length = fli_assemble_frame(buffer.data(), nullptr, nullptr, picture.pixels.data(),
                                         picture.colours.data(), FLI_CHUNK_BYTE_RUN);
    Frame frame = parse_frame(buffer, 0);
    ASSERT_EQ(frame.header.chunk_count, 2);
    EXPECT_EQ(frame.chunks[0].type, FLI_CHUNK_COLOURS);
    EXPECT_EQ(frame.chunks[0].size, 778u);
    EXPECT_EQ(frame.chunks[1].type, FLI_CHUNK_BYTE_RUN);
    EXPECT_EQ(length, 16 + 778 + frame.chunks[1].size);
    EXPECT_EQ(length % 2, 0u);
}

TEST_F(Writer, PicturesThatDoNotCompressGoAsRawCopies) {
    std::mt19937 random(1);
    Picture first = noise(random);
    Frame frame = assemble(Picture(), first, FLI_CHUNK_BYTE_RUN);
    // 16 for the frame's header, 778 for the whole colour map and 64006 for the raw copy with its
    // chunk header.
    EXPECT_EQ(frame.header.size, 64800u);
    ASSERT_EQ(frame.header.chunk_count, 2);
    EXPECT_EQ(frame.chunks[1].type, FLI_CHUNK_RAW_COPY);
    EXPECT_EQ(frame.chunks[1].size, 64006u);
    EXPECT_TRUE(std::equal(first.pixels.begin(), first.pixels.end(), buffer.begin() + 16 + 778 + 6));

    Picture second = noise(random);
    second.colours = first.colours;
    frame = assemble(first, second, FLI_CHUNK_LINE_DELTA);
    EXPECT_EQ(frame.header.size, 16u + 64006);
    ASSERT_EQ(frame.header.chunk_count, 1);
    EXPECT_EQ(frame.chunks[0].type, FLI_CHUNK_RAW_COPY);
    EXPECT_TRUE(std::equal(second.pixels.begin(), second.pixels.end(), buffer.begin() + 16 + 6));
}

// Decoding the frame onto the previous screen gives the current one; a byte-run frame
// gives it whatever the screen held.
TEST_F(Writer, DecodingTheFrameGivesTheCurrentPicture) {
    std::mt19937 random(2);
    Picture base = stripes(5, 0);
    std::vector<std::pair<Picture, Picture>> pairs;
    pairs.push_back({noise(random), noise(random)});
    pairs.push_back({stripes(3, 0), stripes(3, 1)});
    pairs.push_back({stripes(1, 0), stripes(64, 0)});
    Picture small = base;
    small.pixels[0] ^= 1;
    small.pixels[63999] ^= 1;
    for (size_t i = 320 * 50 + 100; i < 320 * 50 + 140; ++i) small.pixels[i] = 200;
    pairs.push_back({base, small});
    Picture full = base;
    for (uint8_t& b : full.pixels) ++b;
    pairs.push_back({base, full});
    Picture palette = base;
    for (size_t i = 0; i < 768; i += 7) palette.colours[i] ^= 0x21;
    pairs.push_back({base, palette});
    for (int trial = 0; trial < 20; ++trial) {
        Picture changed = base;
        // The number of spots grows from 0 to 19 * 19 * 20 = 7220, which takes the pictures from
        // unchanged pixels to ones painted over for the greater part.
        for (int spots = 0; spots < trial * trial * 20; ++spots) {
            size_t at = random() % 64000;
            size_t length = 1 + random() % 40;
            std::fill_n(changed.pixels.begin() + static_cast<long>(at), std::min<size_t>(length, 64000 - at),
                        static_cast<uint8_t>(random() % 4));
        }
        changed.colours[random() % 768] = static_cast<uint8_t>(random() % 64);
        pairs.push_back({base, changed});
    }

    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto& [from, to] = pairs[i];
        for (uint16_t kind : {FLI_CHUNK_LINE_DELTA, FLI_CHUNK_BYTE_RUN}) {
            Frame frame = assemble(from, to, kind);
            show(target, kind == FLI_CHUNK_LINE_DELTA ? from : noise(random));
            decode_frame(target, &frame.header, buffer.data() + 16, 0);
            EXPECT_TRUE(holds(target, to)) << "pair " << i << " kind " << kind;
            EXPECT_EQ(frame.header.size % 2, 0u);
        }
    }
}

TEST_F(Writer, FinishedFileHasTheFinalHeaderAndTheRingFrame) {
    std::string file = path("out.fli");
    FliHeader header;
    FliError handle = fli_create(file.c_str(), &header, 7);
    ASSERT_GT(handle, 0);
    const uint16_t h = static_cast<uint16_t>(handle);
    std::mt19937 random(4);
    std::vector<Picture> pictures = {stripes(4, 0), stripes(4, 0), stripes(4, 2), noise(random), stripes(9, 1)};
    pictures[1].colours[0] ^= 1;
    for (size_t i = 0; i < pictures.size(); ++i) {
        show(current, pictures[i]);
        ASSERT_EQ(fli_next_frame(h, &header, current, i == 0 ? nullptr : previous), FLI_OK);
        // After the swap `previous` holds the picture just written and `current` is free for the
        // next. Once the loop ends the last picture is therefore in `previous`, and fli_finish
        // gets the two in that order.
        std::swap(current, previous);
    }
    // Until it is finished, the file keeps the header it was created with.
    FliHeader on_disk;
    fli_header_from_bytes(read_file(file).data(), &on_disk);
    EXPECT_EQ(on_disk.size, 128u);
    EXPECT_EQ(on_disk.frame_count, 0);
    EXPECT_EQ(on_disk.flags, 0);

    ASSERT_EQ(fli_finish(h, &header, previous, current), FLI_OK);
    EXPECT_TRUE(holds(current, pictures[0]));
    EXPECT_EQ(file_tell(h), 128);
    file_close(h);

    Bytes bytes = read_file(file);
    fli_header_from_bytes(bytes.data(), &on_disk);
    EXPECT_EQ(on_disk.size, bytes.size());
    EXPECT_EQ(on_disk.magic, FLI_MAGIC);
    // The ring frame that leads back to the first picture is not counted: five pictures give 5,
    // although six frames are found below.
    EXPECT_EQ(on_disk.frame_count, 5);
    EXPECT_EQ(on_disk.width, 320);
    EXPECT_EQ(on_disk.height, 200);
    EXPECT_EQ(on_disk.depth, 8);
    EXPECT_EQ(on_disk.flags, 3);
    EXPECT_EQ(on_disk.speed, 7);
    EXPECT_TRUE(std::all_of(bytes.begin() + 18, bytes.begin() + 128, [](uint8_t b) { return b == 0; }));

    // Six frames back to back, each chunk's pad byte counted and 0; frame 1 as byte runs
    // with the whole colour map, the others against the frame before, the last back to
    // the first picture.
    std::vector<Frame> frames;
    for (size_t at = 128; at < bytes.size(); at += frames.back().header.size) frames.push_back(parse_frame(bytes, at));
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0].chunks[0].size, 778u);
    EXPECT_EQ(frames[0].chunks[1].type, FLI_CHUNK_BYTE_RUN);
    EXPECT_EQ(frames[1].header.chunk_count, 1);
    EXPECT_EQ(frames[1].chunks[0].type, FLI_CHUNK_COLOURS);
    EXPECT_EQ(frames[3].chunks.back().type, FLI_CHUNK_RAW_COPY);
    for (const Frame& frame : frames) {
        EXPECT_EQ(frame.header.size % 2, 0u);
        for (const Chunk& chunk : frame.chunks) {
            size_t length = packet_length(bytes, chunk);
            // What the chunk's size holds beyond its header and packets has to be 1 byte after an
            // odd length and none after an even one.
            size_t pad = chunk.size - FLI_CHUNK_HEADER_BYTES - length;
            EXPECT_EQ(pad, length % 2);
            if (pad == 1) {
                EXPECT_EQ(bytes[chunk.data + length], 0);
            }
        }
    }
    show(target, pictures[0]);
    // Playing goes on from the first picture without decoding frame 0 again, as a loop would.
    // Frame 5 is the ring, and 5 % 5 leads back to picture 0.
    for (size_t i = 1; i < frames.size(); ++i) {
        decode_frame(target, &frames[i].header, bytes.data() + frames[i].start + 16, 0);
        EXPECT_TRUE(holds(target, pictures[i % pictures.size()])) << "frame " << i;
    }
}

TEST_F(Writer, OneFrameFileEndsWithABareRingFrame) {
    std::string file = path("one.fli");
    FliHeader header;
    FliError handle = fli_create(file.c_str(), &header, 1);
    ASSERT_GT(handle, 0);
    const uint16_t h = static_cast<uint16_t>(handle);
    show(current, stripes(3, 0));
    ASSERT_EQ(fli_next_frame(h, &header, current, nullptr), FLI_OK);
    ASSERT_EQ(fli_finish(h, &header, current, previous), FLI_OK);
    file_close(h);
    Bytes bytes = read_file(file);
    ASSERT_GE(bytes.size(), 128u + 16);
    // The one picture is both first and last, so nothing changes across the ring and its frame is
    // a header of 16 bytes at the file's end.
    Frame ring = parse_frame(bytes, bytes.size() - 16);
    EXPECT_EQ(ring.header.size, 16u);
    EXPECT_EQ(ring.header.magic, FLI_FRAME_MAGIC);
    EXPECT_EQ(ring.header.chunk_count, 0);
    EXPECT_EQ(header.frame_count, 1);
    EXPECT_EQ(header.size, bytes.size());
}


using WriterCall = std::function<FliError(uint16_t, FliHeader*)>;

TEST_F(Writer, ScreensNotTheSizeOfTheFrameAreRefused) {
    std::string file = path("sizes.fli");
    FliHeader header;
    FliError handle = fli_create(file.c_str(), &header, 1);
    ASSERT_GT(handle, 0);
    const uint16_t h = static_cast<uint16_t>(handle);
    show(current, stripes(3, 0));
    // One frame is written first, so the calls below come after it, where fli_next_frame needs a
    // previous picture and a null one is refused.
    ASSERT_EQ(fli_next_frame(h, &header, current, nullptr), FLI_OK);
    Screen* small = screen_alloc(16, 16);
    ASSERT_NE(small, nullptr);
    // A copy of the record alone: its pixels are still those of `previous`, so it is not freed on
    // its own.
    Screen wide_rows = *previous;
    wide_rows.bytes_per_row = 640;

    struct Case {
        const char* name;
        WriterCall call;
    };
    const Case cases[] = {
        {"a small first picture",
         [&](uint16_t f, FliHeader* r) { return fli_write_frame(f, r, small, nullptr, FLI_CHUNK_BYTE_RUN, 1); }},
        {"a small next picture", [&](uint16_t f, FliHeader* r) { return fli_next_frame(f, r, small, current); }},
        {"a small previous picture", [&](uint16_t f, FliHeader* r) { return fli_next_frame(f, r, previous, small); }},
        {"a previous picture with a row length unlike its width",
         [&](uint16_t f, FliHeader* r) { return fli_next_frame(f, r, previous, &wide_rows); }},
        {"no previous picture for a line delta",
         [&](uint16_t f, FliHeader* r) { return fli_next_frame(f, r, previous, nullptr); }},
        {"a small previous picture that a byte-run frame would not look at",
         [&](uint16_t f, FliHeader* r) { return fli_write_frame(f, r, previous, small, FLI_CHUNK_BYTE_RUN, 1); }},
        {"no picture", [&](uint16_t f, FliHeader* r) { return fli_write_frame(f, r, nullptr, nullptr, FLI_CHUNK_BYTE_RUN, 1); }},
        {"a small last picture", [&](uint16_t f, FliHeader* r) { return fli_finish(f, r, small, previous); }},
        {"a small first picture to read back", [&](uint16_t f, FliHeader* r) { return fli_finish(f, r, current, small); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be built before the call, so that the file, its handle and the header have an
        // earlier state to be compared with.
        Unchanged before(file, h, &header);
        EXPECT_EQ(c.call(h, &header), FLI_ERR_RESOLUTION);
        before.expect_unchanged();
    }
    // Nothing refused was half done: the file still finishes and plays.
    show(previous, stripes(3, 1));
    // Here `previous` holds the new picture and `current` the one already written; the finish then
    // reads frame one into `current`.
    ASSERT_EQ(fli_next_frame(h, &header, previous, current), FLI_OK);
    ASSERT_EQ(fli_finish(h, &header, previous, current), FLI_OK);
    file_close(h);
    screen_free(small);
    // Three pictures come from two frames and the ring.
    EXPECT_EQ(read_pictures(file, 3), (std::vector<Picture>{stripes(3, 0), stripes(3, 1), stripes(3, 0)}));
}

TEST_F(Writer, EveryCallAfterTheFinishIsRefused) {
    std::string file = path("finished.fli");
    FliHeader header;
    FliError handle = fli_create(file.c_str(), &header, 1);
    ASSERT_GT(handle, 0);
    const uint16_t h = static_cast<uint16_t>(handle);
    show(current, stripes(3, 0));
    ASSERT_EQ(fli_next_frame(h, &header, current, nullptr), FLI_OK);
    ASSERT_EQ(fli_finish(h, &header, current, previous), FLI_OK);
    // Drawn after the finish, which has read frame one into `previous`. The picture is unlike the
    // one in the file, so a frame that got through would show in the playback below.
    show(previous, stripes(5, 0));

    struct Case {
        const char* name;
        WriterCall call;
    };
    const Case cases[] = {
        {"the next frame", [&](uint16_t f, FliHeader* r) { return fli_next_frame(f, r, previous, current); }},
        {"a frame of either kind",
         [&](uint16_t f, FliHeader* r) { return fli_write_frame(f, r, previous, nullptr, FLI_CHUNK_BYTE_RUN, 1); }},
        {"the finish again", [&](uint16_t f, FliHeader* r) { return fli_finish(f, r, previous, current); }},
        {"a frame built apart",
         [&](uint16_t f, FliHeader* r) {
             Bytes frame(FLI_FRAME_BUFFER_BYTES);
             // The frame is well formed in itself, so the refusal has to come from the finished
             // file and not from the frame's bytes.
             uint32_t length = fli_assemble_frame(frame.data(), nullptr, nullptr, previous->pixels,
                                                  previous->colour_map, FLI_CHUNK_BYTE_RUN);
             return fli_append_frame(f, r, frame.data(), length, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unchanged before(file, h, &header);
        EXPECT_EQ(c.call(h, &header), FLI_ERR_FINISHED);
        before.expect_unchanged();
    }
    file_close(h);
    EXPECT_EQ(read_pictures(file, 2), (std::vector<Picture>{stripes(3, 0), stripes(3, 0)}));
}

TEST_F(Writer, FinishWithoutAFrameIsTooShort) {
    FliHeader header;
    FliError handle = fli_create(path("empty.fli").c_str(), &header, 1);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(fli_finish(static_cast<uint16_t>(handle), &header, current, previous), FLI_ERR_SHORT_FILE);
    file_close(static_cast<uint16_t>(handle));
}

TEST_F(Writer, FinishPassesOnTheCodeOfReadingFrameOneBack) {
    std::string file = path("damaged.fli");
    FliHeader header;
    FliError handle = fli_create(file.c_str(), &header, 1);
    ASSERT_GT(handle, 0);
    show(current, stripes(3, 0));
    ASSERT_EQ(fli_next_frame(static_cast<uint16_t>(handle), &header, current, nullptr), FLI_OK);
    {
        std::fstream damage(file, std::ios::in | std::ios::out | std::ios::binary);
        // Byte 4 of the first frame is the low byte of its magic, which follows the 4-byte size.
        // The stream is opened for reading as well as writing so that the rest of the file is
        // kept, and the end of the block closes it, which puts the byte in the file before the
        // finish reads it.
        damage.seekp(128 + 4);
        damage.put(0);
    }
    EXPECT_EQ(fli_finish(static_cast<uint16_t>(handle), &header, current, previous), FLI_ERR_DAMAGED);
    file_close(static_cast<uint16_t>(handle));
}

TEST_F(Writer, FileThatCannotBeCreatedOrSoughtFails) {
    FliHeader header;
    EXPECT_EQ(fli_create(path("missing/out.fli").c_str(), &header, 1), FLI_ERR_CANT_CREATE);
    EXPECT_FALSE(std::filesystem::exists(path("missing/out.fli")));

    FliError handle = fli_create(path("closed.fli").c_str(), &header, 1);
    ASSERT_GT(handle, 0);
    file_close(static_cast<uint16_t>(handle));
    EXPECT_EQ(fli_next_frame(static_cast<uint16_t>(handle), &header, current, nullptr), FLI_ERR_WRITE);
    // A failed write has to leave the header in memory as it was created, with no frame counted.
    EXPECT_EQ(header.size, 128u);
    EXPECT_EQ(header.frame_count, 0);
    // No frame is counted here either, yet the code expected is the seek's, so the finish has to
    // run into the closed file before it calls the file too short.
    EXPECT_EQ(fli_finish(static_cast<uint16_t>(handle), &header, current, previous), FLI_ERR_SEEK);
}

TEST_F(Writer, WritesThatFallShortFail) {
    std::string file = path("limited.fli");
    // The limit of 100 is below the 128 bytes of the file header, so creating fails and the part
    // that fitted stays on disk.
    EXPECT_EQ(with_file_size_limit(100, [&] {
                  FliHeader header;
                  return "create " + std::to_string(fli_create(file.c_str(), &header, 1));
              }),
              "create -9");
    EXPECT_EQ(std::filesystem::file_size(file), 100u);

    // A frame that falls short is not counted: the next one is a first frame again, written
    // where the other began.
    std::mt19937 random(6);
    show(current, noise(random));
    show(previous, Picture());
    // 4000 bytes after the file header are too few for a noise frame of 64800, but enough for the
    // blank picture and its ring frame.
    EXPECT_EQ(with_file_size_limit(128 + 4000, [&] {
                  FliHeader header;
                  const uint16_t h = static_cast<uint16_t>(fli_create(file.c_str(), &header, 1));
                  FliError result = fli_next_frame(h, &header, current, nullptr);
                  // Put together before the next call, as it has to show the state the failed
                  // frame left: the position back at 128, where that frame began.
                  std::string report = "frame " + std::to_string(result) + " size " + std::to_string(header.size) +
                                       " count " + std::to_string(header.frame_count) + " at " +
                                       std::to_string(file_tell(h));
                  FliError next = fli_next_frame(h, &header, previous, nullptr);
                  FliError finished = fli_finish(h, &header, previous, current);
                  file_close(h);
                  return report + ", then " + std::to_string(next) + " " + std::to_string(finished);
              }),
              "frame -9 size 128 count 0 at 128, then 0 0");
    EXPECT_EQ(read_pictures(file, 2), (std::vector<Picture>{Picture(), Picture()}));

    // A one-frame file whose ring frame cannot be written.
    show(current, stripes(3, 0));
    FliHeader header;
    FliError handle = fli_create(file.c_str(), &header, 1);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(fli_next_frame(static_cast<uint16_t>(handle), &header, current, nullptr), FLI_OK);
    file_close(static_cast<uint16_t>(handle));
    const unsigned long length = header.size;
    // The limit equals the length the file already has, so frame one can still be read back but
    // the 16 bytes of the ring frame have no room.
    EXPECT_EQ(with_file_size_limit(length, [&] {
                  FliHeader reopened = header;
                  uint16_t h = file_open(file.c_str(), 2);
                  // A file just opened stands at its beginning, so the position is moved to the
                  // end, where the ring frame belongs.
                  file_seek(h, 0, 2);
                  return "finish " + std::to_string(fli_finish(h, &reopened, current, previous));
              }),
              "finish -9");
}

}  // namespace
