// The converter run as the real program, headless, with keys on standard input.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "ffmpeg.h"
#include "files.h"
#include "fli_build.h"
#include "flc_picture.h"
#include "picture.h"

namespace {

const std::string QUILLOP = QUILLOP_PATH;
const std::string SAMPLE = std::string(SOURCE_DIR) + "/samples/sample.fli";
// Compared with the program's whole output, so the spaces and line ends here count too.
const std::string USAGE =
    "quillop - a program to cut out every other line of a FLI.\n"
    "   usage:  quillop infile.fli outfile.fli\n";

// Every row different from its neighbours, and colour 0 not black, so that a blanked row
// can be told from the input's and from black.
Picture pattern(int k) {
    // Pixels run from 1 to 250, so colour 0 is left free to mark a blanked row. Going down one row
    // adds 3 and going on one picture adds 5, both modulo 250, so neighbouring rows and successive
    // pictures differ at every pixel. In picture 0, the pixel at x = 16, y = 2 is 1 + (2 + 6 + 0)
    // % 250 = 9.
    Picture p;
    for (size_t y = 0; y < 200; ++y)
        for (size_t x = 0; x < 320; ++x)
            p.pixels[y * 320 + x] = static_cast<uint8_t>(1 + (x / 8 + y * 3 + static_cast<size_t>(k) * 5) % 250);
    // Colour components stay below 64, the range of a six-bit VGA palette. Colour 0 of picture k
    // is (k, k + 7, k + 14) modulo 64, which can't be all zero, and k also shifts the other
    // colours so that each picture brings a new colour map.
    for (size_t i = 0; i < 768; ++i) p.colours[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(k)) % 64);
    return p;
}

// A frame made by hand, so that the input owes nothing to the writer the converter uses:
// the whole colour map, then a raw copy of the picture.
Bytes raw_frame(const Picture& p) {
    // Neither chunk depends on the picture before, so each frame decodes by itself and has the
    // same length: 16 bytes of frame header, 778 of colours and 64006 of pixels, 64800 in all. The
    // failure cases below find their places in the file by that number.
    return fli_frame({fli_chunk(FLI_CHUNK_COLOURS, whole_colour_map(p.colours)), fli_chunk(FLI_CHUNK_RAW_COPY, p.pixels)});
}

Bytes input_file(const std::vector<Picture>& pictures, uint16_t speed) {
    std::vector<Bytes> frames;
    for (const Picture& p : pictures) frames.push_back(raw_frame(p));
    // The input holds just the counted frames and no ring frame, so a ring frame found in an
    // output was made by the converter.
    return fli_file(static_cast<int16_t>(pictures.size()), frames, speed);
}

std::vector<Picture> varied(int count) {
    std::vector<Picture> pictures;
    for (int k = 0; k < count; ++k) pictures.push_back(pattern(k));
    return pictures;
}

// An output file as this system's reader sees it: the header, the length of every frame,
// and every picture, the ring frame's included.
struct Output {
    FliHeader header{};
    std::vector<uint32_t> frame_sizes;
    std::vector<Picture> pictures;
};

Output read_output(const std::string& path) {
    Output out;
    Bytes bytes = read_file(path);
    // A file too short for the 128-byte header gives an empty Output, with a frame count of 0 and
    // no pictures, and the callers' checks fail on that instead of reading past the end.
    if (bytes.size() < 128) return out;
    fli_header_from_bytes(bytes.data(), &out.header);
    // Walks from frame to frame by the length each one states, as long as a whole 16-byte frame
    // header is left.
    for (size_t at = 128; at + 16 <= bytes.size();) {
        uint32_t size = read_u32(&bytes[at]);
        out.frame_sizes.push_back(size);
        // A length below 16 can't cover the frame's own header, and 0 would keep the loop in place
        // for good. It is recorded first, so a test that looks at the sizes still sees it.
        if (size < 16) break;
        at += size;
    }
    // One more than the header counts, because the ring frame follows the counted ones.
    out.pictures = read_pictures(path, out.header.frame_count + 1);
    return out;
}

class Quillop : public ::testing::Test {
protected:
    // Must stay ahead of the two paths, which are built from it: members are initialised in the
    // order they are declared.
    TempFolder folder;
    std::string input = folder / "in.fli";
    std::string output = folder / "out.fli";

    // Headless, with a key waiting to end the playback.
    static CommandResult convert(const std::string& from, const std::string& to) {
        return run({.command = {QUILLOP, from, to}, .environment = HEADLESS, .input = "q"});
    }
    CommandResult convert() const { return convert(input, output); }
};

// The file names here need not exist: each case is expected to be settled from the arguments
// alone, before a file or the display is touched.
TEST(QuillopCommandLine, AnyOtherNumberOfArgumentsPrintsTheUsageAndLeavesTheDisplayAlone) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output;
    };
    // A command line that did nothing fails; asked for, the usage and the version succeed.
    const Case cases[] = {
        {{}, 2, USAGE},
        {{"a.fli"}, 2, USAGE},
        {{"a.fli", "b.fli", "c.fli"}, 2, USAGE},
        {{"--help"}, 0, USAGE},
        {{"--version"}, 0, "quillop " FLI_TOOLS_VERSION "\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command = {QUILLOP};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        // With no display at all, a program that tried the display would say so.
        CommandResult r = run({.command = command, .environment = NO_DISPLAY});
        SCOPED_TRACE(c.arguments.empty() ? "no arguments" : c.arguments[0]);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.output, c.output);
    }
}

// Its own line on standard output, and on standard error how to do without a display.
TEST_F(Quillop, WithoutADisplayItSaysSoAndWritesNothing) {
    write_file(input, input_file(varied(2), 5));
    std::string errors = folder / "errors";
    // Run through a shell so that standard error goes to a file of its own and the two streams can
    // be checked apart. The single quotes keep a path with spaces in one piece.
    CommandResult r = run({.command = shell("'" + QUILLOP + "' '" + input + "' '" + output + "' 2>'" + errors + "'"),
                           .environment = NO_DISPLAY});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Not a vga/mcga display, sorry\n");
    std::string hint = "quillop: no display for a window; to run without one, set SDL_VIDEODRIVER=dummy and give keys on standard input\n";
    // The whole stream has to match, so a further line of complaint from a library would fail here
    // as well.
    EXPECT_EQ(read_file(errors), Bytes(hint.begin(), hint.end()));
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(Quillop, EveryFrameKeepsTheOddRowsAndColoursAndBlanksTheEvenRows) {
    // All six pictures differ in pixels and colours, so a frame dropped, repeated or out of order
    // shows up in the comparison below.
    std::vector<Picture> pictures = varied(6);
    write_file(input, input_file(pictures, 9));
    CommandResult r = convert();
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");

    Output out = read_output(output);
    EXPECT_EQ(out.header.frame_count, 6);
    EXPECT_EQ(out.header.speed, 9);
    EXPECT_EQ(out.header.flags, 3);
    // The size in the header has to count the ring frame too, since it must equal the length of
    // the file on disk.
    EXPECT_EQ(out.header.size, std::filesystem::file_size(output));
    ASSERT_EQ(out.pictures.size(), 7u);
    // The seventh picture is the ring frame: 6 % 6 = 0, so it has to bring back the first picture,
    // colours included.
    for (size_t i = 0; i < 7; ++i)
        EXPECT_TRUE(out.pictures[i] == blanked(pictures[i % 6])) << "frame " << i;
}

TEST_F(Quillop, OutputDecodesInFfmpegToTheInputWithEvenRowsInColourZero) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg";
    std::vector<Picture> pictures = varied(5);
    write_file(input, input_file(pictures, 3));
    ASSERT_EQ(convert().status, 0);
    // A second decoder, independent of the reader behind read_output: a mistake shared by this
    // system's writer and reader would go unseen without it.
    std::vector<Bytes> shown = ffmpeg_frames(output);
    ASSERT_EQ(shown.size(), 6u);  // and the ring frame
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_TRUE(shown[i] == rgb_of(blanked(pictures[i % 5]))) << "frame " << i;
}

TEST_F(Quillop, SampleDecodesInFfmpegToItsOwnOddRowsBetweenBlackRows) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg";
    CommandResult r = convert(SAMPLE, output);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<Bytes> before = ffmpeg_frames(SAMPLE);
    std::vector<Bytes> after = ffmpeg_frames(output);
    // Keeps the test from passing on nothing: if ffmpeg gave no frames for either file, the sizes
    // would agree and the loop would compare none.
    ASSERT_GT(before.size(), 50u);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        Bytes expected = before[i];
        // A row is 320 pixels of three bytes, 960 in all, so row 2 starts at byte 1920. Filling
        // with zeros expects black, which holds as long as colour 0 of the sample is black; the
        // test above covers other colours.
        for (size_t y = 0; y < 200; y += 2) std::fill_n(expected.begin() + static_cast<long>(y * 960), 960, 0);
        ASSERT_TRUE(after[i] == expected) << "frame " << i;
    }
}

TEST_F(Quillop, RepeatedPicturesGiveEmptyFramesAfterTheFirst) {
    // Every input frame is a full raw copy with its colour map, so the converter has to find out
    // by comparing pictures that nothing changed.
    write_file(input, input_file(std::vector<Picture>(4, pattern(1)), 5));
    ASSERT_EQ(convert().status, 0);
    Output out = read_output(output);
    // Four frames and the ring frame. A length of 16 is a frame header with no chunks, and the
    // ring frame gets it too because the last picture equals the first.
    ASSERT_EQ(out.frame_sizes.size(), 5u);
    EXPECT_GT(out.frame_sizes[0], 16u);
    for (size_t i = 1; i < 5; ++i) EXPECT_EQ(out.frame_sizes[i], 16u) << "frame " << i;
}

TEST_F(Quillop, OneFrameGivesThatFrameAndABareRingFrame) {
    write_file(input, input_file({pattern(3)}, 5));
    ASSERT_EQ(convert().status, 0);
    Output out = read_output(output);
    EXPECT_EQ(out.header.frame_count, 1);
    ASSERT_EQ(out.frame_sizes.size(), 2u);
    // The ring frame leads from the last picture to the first; with one picture these are the
    // same, so nothing is left to store.
    EXPECT_EQ(out.frame_sizes[1], 16u);
    // Header, frame and bare ring frame add up to the file's length, so nothing trails after them.
    EXPECT_EQ(128 + out.frame_sizes[0] + 16, std::filesystem::file_size(output));
    // Stops here if no picture could be read, as the next line would index an empty vector.
    ASSERT_FALSE(out.pictures.empty());
    EXPECT_TRUE(out.pictures[0] == blanked(pattern(3)));
}

TEST_F(Quillop, PlaysTheOutputUntilAKeyArrives) {
    write_file(input, input_file(varied(3), 1));
    auto start = std::chrono::steady_clock::now();
    // Standard input starts out empty but open, so the key can be sent later, once the program has
    // had time to reach the playback.
    Child quillop({.command = {QUILLOP, input, output}, .environment = HEADLESS, .input_stays_open = true});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    quillop.send_input("q");
    quillop.close_input();
    int status = quillop.wait(60);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(status, 0) << quillop.output();
    EXPECT_GE(seconds, 1.4);
    EXPECT_EQ(read_output(output).header.flags, 3);
}

// What remains of the files when the conversion fails: the message, and the output
// deleted once the converter has made it, untouched before.
struct Failure {
    const char* name;
    Bytes input;  // none: no input file
    // Put between the temporary folder and the file name: "" means the folder itself, and "/none"
    // is a folder that is not created, so no file can be made there.
    const char* output_folder;
    const char* message;
};

TEST_F(Quillop, FailuresPrintTheirMessageAndLeaveTheOldOutputAsItWas) {
    Bytes three = input_file(varied(3), 5);
    Bytes zero_frames = input_file(varied(1), 5);
    // Bytes 6 and 7 of the header hold the frame count. The one frame of picture data stays in the
    // file, so the count alone makes it fail.
    write_u16(&zero_frames[6], 0);
    Bytes damaged = three;
    // Past the header and the whole first frame, then past the four-byte length of the second:
    // this overwrites that frame's magic. The first frame still converts, so the failure comes
    // with output already begun.
    write_u16(&damaged[128 + 64800 + 4], 0x1234);
    Bytes cut = three;
    // Keeps the header, two whole frames and 1000 bytes of the third, 130728 bytes in all. The
    // third frame's own header is intact and states 64800 bytes, which the file no longer has.
    cut.resize(128 + 2 * 64800 + 1000);
    const Failure failures[] = {
        {"missing input", {}, "", "Can't find file"},
        {"not an FLI", Bytes(300, 7), "", "Not correct type of file"},
        {"no folder for the output", three, "/none", "Can't make file (disk write-protected?)"},
        {"frame count 0", zero_frames, "", "File too short"},
        {"damaged second frame", damaged, "", "File internally damaged"},
        {"third frame cut short", cut, "", "File too short"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        // Each case starts without the input of the case before; otherwise "missing input" would
        // depend on its place in the list.
        std::filesystem::remove(input);
        if (!f.input.empty()) write_file(input, f.input);
        const Bytes old_output = {'k', 'e', 'e', 'p'};
        write_file(output, old_output);
        std::string target = folder.path + f.output_folder + "/out.fli";
        CommandResult r = convert(input, target);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, std::string(f.message) + "\n");
        // When the target is this same path, the old bytes survive because the new file is written
        // under another name until it is complete.
        EXPECT_EQ(read_file(output), old_output);
        // An empty string is the answer when no partly written file for the target is left behind.
        EXPECT_EQ(unfinished_file(target), "");
    }
}

TEST_F(Quillop, OutputNamingTheInputIsRefusedBeforeAnythingIsWritten) {
    Bytes original = input_file(varied(2), 5);
    write_file(input, original);
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_symlink(input, folder / "link.fli");
    // sub/up leads back to the folder itself, so sub/up/./in.fli reaches the input through a
    // linked directory although no part of its spelling looks like the plain path.
    std::filesystem::create_directory_symlink(folder.path, folder / "sub/up");
    // Comparing the names as text would catch just the first of these; the others need the paths
    // resolved to the file behind them.
    for (std::string other : {input, folder / "sub/../in.fli", folder / "link.fli", folder / "sub/up/./in.fli"}) {
        CommandResult r = convert(input, other);
        EXPECT_EQ(r.status, 1) << other;
        EXPECT_EQ(r.output, "Input and output are the same file\n") << other;
        EXPECT_EQ(read_file(input), original) << other;
        // The roles are swapped as well, so the odd spelling is tried as the input and the plain
        // one as the output.
        r = convert(other, input);
        EXPECT_EQ(r.output, "Input and output are the same file\n") << other;
        EXPECT_EQ(read_file(input), original) << other;
    }
}

TEST_F(Quillop, AFullDiskSaysSoAndLeavesNoOutput) {
    // The limit in blocks of 512 bytes: none for the header, then room for a few frames.
    for (int blocks : {0, 40}) {
        // The limit set in the shell carries over to the program, and exec puts the program in the
        // shell's place, so the status is its own. Going past the limit raises SIGXFSZ, which
        // kills a process by default; status 1 with the message shows that the program outlived
        // it. 40 blocks are 20480 bytes.
        CommandResult r = run({.command = shell("ulimit -f " + std::to_string(blocks) + "; exec '" + QUILLOP + "' '" + SAMPLE +
                                                "' '" + output + "'"),
                               .environment = HEADLESS,
                               .input = "q"});
        EXPECT_EQ(r.status, 1) << blocks;
        EXPECT_EQ(r.output, "Unable to write all of file\n") << blocks;
        EXPECT_FALSE(std::filesystem::exists(output)) << blocks;
        EXPECT_EQ(unfinished_file(output), "") << blocks;
    }
}

// The input comes through a named pipe, so the conversion waits for each frame and a
// stop can be sent while it is surely under way.
TEST_F(Quillop, AStopDuringTheConversionLeavesNoOutput) {
    // The converter may be gone before the last frame is sent. Writing to a pipe without a reader
    // would then kill this test process; with the signal ignored, write just fails.
    signal(SIGPIPE, SIG_IGN);
    std::vector<Picture> pictures = varied(3);
    for (int stop : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(stop);
        // mkfifo fails on a name that exists, and the second round finds the pipe of the first
        // still there.
        std::filesystem::remove(input);
        std::filesystem::remove(output);
        ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
        Child quillop({.command = {QUILLOP, input, output}, .environment = HEADLESS});
        int pipe = open_pipe_for_writing(input);
        ASSERT_GE(pipe, 0);
        // True for a complete write alone; a partial one counts as a failure.
        auto send = [&](const Bytes& b) { return write(pipe, b.data(), b.size()) == static_cast<ssize_t>(b.size()); };
        // Just a header, announcing ten frames. Three at most follow, so the converter can't
        // finish by itself before the stop.
        EXPECT_TRUE(send(fli_file(10, {}, 5)));
        EXPECT_TRUE(send(raw_frame(pictures[0])));
        EXPECT_TRUE(send(raw_frame(pictures[1])));
        // More than 128 bytes means that picture data has followed the header, so the signal below
        // arrives in the middle of the conversion.
        EXPECT_TRUE(within(5, [&] { return size_or_zero(unfinished_file(output)) > 128; }));
        EXPECT_FALSE(std::filesystem::exists(output)) << "only a complete output takes its name";
        quillop.send_signal(stop);
        // The converter goes on to where it next touches the machine, and stops there.
        send(raw_frame(pictures[2]));
        // Ends the input, so a converter still waiting for data wakes up instead of blocking for
        // good.
        close(pipe);
        // The shell's convention for a stop by signal: 130 for SIGINT and 143 for SIGTERM.
        EXPECT_EQ(quillop.wait(60), 128 + stop);
        EXPECT_TRUE(quillop.exited()) << "rather than killed by the signal";
        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_EQ(unfinished_file(output), "");
    }
}

TEST_F(Quillop, AStopDuringThePlaybackKeepsTheFinishedOutput) {
    write_file(input, input_file(varied(3), 1));
    Child quillop({.command = {QUILLOP, input, output}, .environment = HEADLESS});
    // Time for three frames to be converted and the playback to begin. On a machine too slow for
    // that, the stop would hit the conversion and the checks on the output would fail.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    quillop.send_signal(SIGTERM);
    EXPECT_EQ(quillop.wait(60), 128 + SIGTERM) << quillop.output();
    Output out = read_output(output);
    EXPECT_EQ(out.header.flags, 3);
    // The three pictures and the ring frame: the file was complete before the playback started.
    EXPECT_EQ(out.pictures.size(), 4u);
}

// An FLC becomes an FLC of its size and milliseconds whose even rows are colour 0: ffmpeg
// shows each of its frames as the input's picture with those rows blanked, and its ring frame
// as the first.
TEST(QuillopFlc, AnFlcBecomesAnFlcOfItsSizeWithItsEvenRowsInColourZero) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg";
    struct Size {
        uint16_t width, height;
    };
    // 321x199 has an odd width, which leaves a last pixel outside the pairs that word deltas work
    // in, and an odd height, whose last row, 198, is an even one and is blanked.
    for (Size size : {Size{320, 240}, Size{128, 128}, Size{321, 199}, Size{640, 480}, Size{200, 100}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::vector<FlcPicture> pictures = changing_flc_pictures(size.width, size.height, 6, true, 5);
        std::vector<Bytes> frames;
        for (size_t i = 0; i < pictures.size(); ++i) {
            // The first frame has no picture before it and is coded whole; each later one holds
            // the changes from its predecessor, so the converter must carry the picture on from
            // frame to frame.
            Bytes pixels = i == 0 ? flc_byte_run(pictures[i].pixels, size.width, size.height)
                                  : flc_word_delta(pictures[i - 1].pixels, pictures[i].pixels, size.width, size.height);
            frames.push_back(fli_frame({fli_chunk(FLC_CHUNK_COLOURS_256, whole_colour_map(pictures[i].colours)),
                                        fli_chunk(i == 0 ? FLI_CHUNK_BYTE_RUN : FLC_CHUNK_WORD_DELTA, pixels)}));
        }
        FlcLayout layout;
        layout.width = size.width;
        layout.height = size.height;
        layout.milliseconds = 45;
        TempFolder folder;
        write_file(folder / "in.flc", flc_file(static_cast<int16_t>(frames.size()), frames, layout));
        CommandResult r = run({.command = {QUILLOP, folder / "in.flc", folder / "out.flc"}, .environment = HEADLESS, .input = "q"});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");

        Bytes out = read_file(folder / "out.flc");
        ASSERT_GE(out.size(), 128u);
        FliHeader header;
        fli_header_from_bytes(out.data(), &header);
        EXPECT_EQ(header.magic, FLC_MAGIC);
        EXPECT_EQ(header.width, size.width);
        EXPECT_EQ(header.height, size.height);
        // For an FLC this field holds milliseconds, and they must come through unchanged.
        EXPECT_EQ(header.speed, 45u);
        EXPECT_EQ(header.frame_count, 6);
        std::vector<Bytes> shown = ffmpeg_frames(folder / "out.flc", size.width, size.height);
        ASSERT_EQ(shown.size(), pictures.size() + 1);
        for (size_t i = 0; i < shown.size(); ++i) {
            // A copy, because the ring frame comes back to picture 0 and needs it unblanked. Rows
            // start at y times the width, so in the 321-pixel picture row 2 begins at byte 642.
            FlcPicture expected = pictures[i % pictures.size()];
            for (size_t y = 0; y < size.height; y += 2)
                std::fill_n(expected.pixels.begin() + static_cast<long>(y * size.width), size.width, 0);
            EXPECT_TRUE(shown[i] == rgb_of(expected)) << "frame " << i;
        }
    }
}

}  // namespace
