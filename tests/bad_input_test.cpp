// Damaged and unusual files given to the real programs, headless with keys on standard
// input. A file that fails prints one line, the run ends with status 1, and every file but
// the converter's own output stays as it was; damage inside a frame is decoded as far as it
// is sound, and the file converts or plays.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "child.h"
#include "files.h"
#include "fli_build.h"
#include "picture.h"

namespace {

namespace fs = std::filesystem;
const std::string QUILLOP = QUILLOP_PATH;
const std::string VANTREEL = VANTREEL_PATH;
const std::string SAMPLE = std::string(SOURCE_DIR) + "/samples/sample.fli";
const std::string CANT_MAKE = "Can't make file (disk write-protected?)\n";

Bytes header_of_100_bytes() {
    Bytes header = fli_file(1, {});
    header.resize(100);
    return header;
}

// A whole picture and colour map: four runs of 80 in every row.
Bytes picture_frame() {
    Bytes levels(768);
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint8_t>(i * 5 % 64);
    Bytes runs;
    for (int row = 0; row < 200; ++row) {
        runs.push_back(4);
        for (int k = 0; k < 4; ++k) runs = runs + Bytes{80, static_cast<uint8_t>(1 + (row + 50 * k) % 255)};
    }
    return fli_frame({fli_chunk(FLI_CHUNK_COLOURS, whole_colour_map(levels)), fli_chunk(FLI_CHUNK_BYTE_RUN, runs)});
}

// Line-delta data that paints 50 pixels of one row.
Bytes paint_row(uint16_t row, uint8_t value) { return le16(row) + le16(1) + Bytes{1, 0, 0xCE, value}; }

struct Damage {
    const char* name;
    Bytes frame;
};

// Frames whose chunks run past what holds them; each is decoded as far as it is sound.
std::vector<Damage> damaged_frames() {
    Bytes runs_past;  // every row runs on into the next, the last one past the picture
    for (int row = 0; row < 200; ++row) runs_past = runs_past + Bytes{3, 127, 9, 127, 10, 127, 11};
    Bytes deltas_past = le16(198) + le16(5) + Bytes{2, 250, 127} + Bytes(127, 12) +  // rows 198 to 202
                        Bytes{255, 0x80, 13, 1, 0, 0x80, 14};
    Bytes colours_past = Bytes{2, 0, 250, 10} + Bytes(30, 40) + Bytes{0, 1, 50, 50, 50};  // entries 250 to 260
    Bytes delta = fli_chunk(FLI_CHUNK_LINE_DELTA, paint_row(20, 6));
    return {
        {"a chunk of size 0", fli_frame({fli_chunk(FLI_CHUNK_LINE_DELTA, paint_row(10, 5)), with_size(delta, 0), delta})},
        {"a chunk below 6 bytes", fli_frame({with_size(delta, 5), delta})},
        {"a chunk past its frame", fli_frame({fli_chunk(FLI_CHUNK_LINE_DELTA, paint_row(30, 7)), with_size(delta, 5000)})},
        {"byte runs past the row and the picture", fli_frame({fli_chunk(FLI_CHUNK_BYTE_RUN, runs_past)})},
        {"line deltas past the row, the picture and row 199", fli_frame({fli_chunk(FLI_CHUNK_LINE_DELTA, deltas_past)})},
        {"colours past entry 255", fli_frame({fli_chunk(FLI_CHUNK_COLOURS, colours_past)})},
    };
}

Bytes damaged_file() {
    std::vector<Bytes> frames = {picture_frame()};
    for (const Damage& d : damaged_frames()) frames.push_back(d.frame);
    return fli_file(static_cast<int16_t>(frames.size()), frames);
}

// What a folder holds: each entry's kind, and a regular file's length and a hash of its bytes.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::file_type type = entry.symlink_status().type();
        std::string& seen = entries[entry.path().filename().string()];
        seen = "kind " + std::to_string(static_cast<int>(type));
        if (type == fs::file_type::regular) {
            Bytes bytes = read_file(entry.path().string());
            std::string text(bytes.begin(), bytes.end());
            seen += ", " + std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(text));
        }
    }
    return entries;
}

// Only root makes device nodes.
bool make_zero_device(const std::string& path) { return mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0; }

// Converts headless, with a key waiting to end the playback.
CommandResult quillop(const std::string& input, const std::string& output) {
    return run({.command = {QUILLOP, input, output}, .environment = HEADLESS, .input = "q"});
}

enum class Input { FILE, FOLDER, SOCKET, ZERO_DEVICE };

struct Refusal {
    const char* name;
    Input kind;
    Bytes contents;
    const char* message;
};

TEST(QuillopBadInput, AFailurePrintsItsMessageAndLeavesEveryOtherFileAsItWas) {
    Bytes good = picture_frame();
    Bytes other_magic = fli_file(1, {good}, 1, 0xAF13);
    const Refusal refusals[] = {
        {"an empty file", Input::FILE, {}, "Not correct type of file"},
        {"a folder", Input::FOLDER, {}, "Can't find file"},
        {"a header of 100 bytes", Input::FILE, header_of_100_bytes(), "Not correct type of file"},
        {"magic AF13h", Input::FILE, other_magic, "Not correct type of file"},
        {"a socket", Input::SOCKET, {}, "Can't find file"},
        {"a device of zeros", Input::ZERO_DEVICE, {}, "Not correct type of file"},
        {"frame size 0", Input::FILE, fli_file(2, {good, with_size(good, 0)}), "File too short"},
        {"frame size 15", Input::FILE, fli_file(2, {good, with_size(good, 15)}), "File too short"},
        {"frame size 65,552", Input::FILE, fli_file(1, {with_size(good, 65552)}), "Out of memory"},
        {"frame count -1", Input::FILE, fli_file(-1, {good}), "File too short"},
        {"frame count 32,767 and two frames", Input::FILE, fli_file(32767, {good, good}), "File too short"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        TempFolder folder;
        std::string input = folder / "in.fli";
        std::string output = folder / "out.fli";
        if (r.kind == Input::FILE) write_file(input, r.contents);
        if (r.kind == Input::FOLDER) fs::create_directory(input);
        if (r.kind == Input::SOCKET) {
            ASSERT_TRUE(make_socket(input));
        }
        if (r.kind == Input::ZERO_DEVICE && !make_zero_device(input)) continue;
        write_file(folder / "other.fli", fli_file(1, {good}));
        write_file(output, {'k', 'e', 'e', 'p'});
        auto before = snapshot(folder.path);

        CommandResult result = quillop(input, output);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, std::string(r.message) + "\n");
        EXPECT_EQ(snapshot(folder.path), before) << "the old output too, and nothing unfinished";
    }
}

TEST(QuillopBadInput, ChunksPastWhatHoldsThemConvertToWhatTheReaderShows) {
    TempFolder folder;
    std::string input = folder / "in.fli";
    std::string output = folder / "out.fli";
    write_file(input, damaged_file());
    std::vector<Damage> damage = damaged_frames();
    int frames = static_cast<int>(damage.size()) + 1;

    CommandResult result = quillop(input, output);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    std::vector<Picture> in = read_pictures(input, frames);
    std::vector<Picture> out = read_pictures(output, frames + 1);
    ASSERT_EQ(in.size(), static_cast<size_t>(frames));
    ASSERT_EQ(out.size(), static_cast<size_t>(frames + 1));
    for (int i = 0; i < frames; ++i)
        EXPECT_TRUE(out[static_cast<size_t>(i)] == blanked(in[static_cast<size_t>(i)])) << (i ? damage[static_cast<size_t>(i - 1)].name : "first frame");
    EXPECT_TRUE(out.back() == out.front()) << "ring frame";
}

TEST(QuillopBadInput, APipeAsInputIsReadAsAFile) {
    TempFolder folder;
    write_file(folder / "in.fli", damaged_file());
    ASSERT_EQ(mkfifo((folder / "pipe.fli").c_str(), 0600), 0);
    ASSERT_EQ(quillop(folder / "in.fli", folder / "from_file.fli").status, 0);
    Child writer({.command = shell("cat '" + folder / "in.fli" + "' >'" + folder / "pipe.fli" + "'")});
    CommandResult converted = quillop(folder / "pipe.fli", folder / "from_pipe.fli");
    EXPECT_EQ(converted.status, 0) << converted.output;
    EXPECT_EQ(read_file(folder / "from_pipe.fli"), read_file(folder / "from_file.fli"));
}

// The writer of the pipe sends the first frame and then nothing, without closing it: the
// converter waits inside a read, and a stop must still end it at once.
TEST(QuillopBadInput, AStopEndsAConversionWaitingOnAPipe) {
    signal(SIGPIPE, SIG_IGN);
    TempFolder folder;
    std::string input = folder / "pipe.fli";
    std::string output = folder / "out.fli";
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    Child quillop({.command = {QUILLOP, input, output}, .environment = HEADLESS});
    int pipe = open_pipe_for_writing(input);
    ASSERT_GE(pipe, 0);
    Bytes start = fli_file(3, {picture_frame()});
    EXPECT_EQ(write(pipe, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    EXPECT_TRUE(within(5, [&] { return size_or_zero(unfinished_file(output)) > FLI_HEADER_BYTES; }));

    quillop.send_signal(SIGTERM);
    int status = quillop.wait(5);
    EXPECT_NE(status, -1) << "the converter went on waiting";
    close(pipe);  // lets a converter that did not stop go on to its end
    if (status == -1) status = quillop.wait(60);
    EXPECT_TRUE(quillop.exited() && status == 128 + SIGTERM);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(unfinished_file(output), "");
}

// An output that is something other than a file of its own: the converter must not write
// into it, block on it or delete it.
TEST(QuillopBadOutput, AnOutputThatIsNoFileOfItsOwnIsRefusedAndKept) {
    struct Case {
        const char* name;
        bool (*make)(const std::string& output, const std::string& input);
        std::string message;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& o, const std::string&) { return mkdir(o.c_str(), 0755) == 0; }, CANT_MAKE},
        {"a pipe", [](const std::string& o, const std::string&) { return mkfifo(o.c_str(), 0644) == 0; }, CANT_MAKE},
        {"a device", [](const std::string& o, const std::string&) { return make_zero_device(o); }, CANT_MAKE},
        {"a second name of the input", [](const std::string& o, const std::string& i) { return link(i.c_str(), o.c_str()) == 0; },
         "Input and output are the same file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::string input = folder / "in.fli";
        std::string output = folder / "out.fli";
        write_file(input, fli_file(1, {picture_frame()}));
        if (!c.make(output, input)) continue;  // a device needs root
        auto before = snapshot(folder.path);
        CommandResult result = quillop(input, output);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, c.message);
        EXPECT_EQ(snapshot(folder.path), before);
    }
}

// Root ignores permission bits, so a read-only folder and a small file system are mounts of
// their own, seen only by the command.
bool mounts_allowed() {
    static const bool allowed =
        geteuid() == 0 && run({.command = {"unshare", "-m", "mount", "-t", "tmpfs", "tmpfs", "/tmp"}}).status == 0;
    return allowed;
}

TEST(QuillopBadOutput, AReadOnlyFolderIsRefusedAndLeftAsItWas) {
    TempFolder folder;
    std::string locked = folder / "locked";
    fs::create_directory(locked);
    write_file(locked + "/old.fli", fli_file(1, {picture_frame()}));
    auto before = snapshot(locked);
    CommandResult result;
    if (geteuid() != 0) {
        fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
        result = quillop(SAMPLE, locked + "/out.fli");
    } else {
        if (!mounts_allowed()) GTEST_SKIP() << "root ignores permission bits, and no read-only mount can be made";
        result = run({.command = {"unshare", "-m", "sh", "-c",
                                  "mount --bind -o ro " + locked + " " + locked + " && exec " + QUILLOP + " " + SAMPLE + " " +
                                      locked + "/out.fli"},
                      .environment = HEADLESS,
                      .input = "q"});
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, CANT_MAKE);
    EXPECT_EQ(snapshot(locked), before);
}

// The file system is gone with the command's mounts, so the command itself reports what the
// file system holds afterwards.
TEST(QuillopBadOutput, AFullFileSystemSaysSoAndKeepsWhatItHeld) {
    if (!mounts_allowed()) GTEST_SKIP() << "a small file system needs a mount of its own";
    TempFolder folder;
    std::string small = folder / "small";
    fs::create_directory(small);
    for (int kilobytes : {8, 64}) {  // room for a frame or two; none at all
        SCOPED_TRACE(kilobytes);
        write_file(folder / "other.fli", Bytes(static_cast<size_t>(kilobytes) * 1024, 9));
        CommandResult result =
            run({.command = {"unshare", "-m", "sh", "-c",
                             "mount -t tmpfs -o size=64k tmpfs " + small + " && cp " + folder / "other.fli" + " " + small +
                                 " && " + QUILLOP + " " + SAMPLE + " " + small + "/out.fli; s=$?; ls -A " + small + "; cmp " +
                                 small + "/other.fli " + folder / "other.fli" + " && echo intact; exit $s"},
                 .environment = HEADLESS,
                 .input = "q"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, "Unable to write all of file\nother.fli\nintact\n");
    }
}

TEST(VantreelBadInput, EachFileFailsWithItsMessageOrPlaysAndTheNextFilePlays) {
    Bytes good = picture_frame();
    const std::map<std::string, Bytes> files = {
        {"good.fli", fli_file(2, {good, good})},
        {"empty.fli", {}},
        {"short_header.fli", header_of_100_bytes()},
        {"other_magic.fli", fli_file(1, {good}, 1, 0xAF13)},
        {"frame_size_0.fli", fli_file(2, {good, with_size(good, 0)})},
        {"frame_size_15.fli", fli_file(1, {with_size(good, 15)})},
        {"frame_size_65552.fli", fli_file(1, {with_size(good, 65552)})},
        {"damaged_chunks.fli", damaged_file()},
        {"count_32767.fli", fli_file(32767, {good, good, good})},
    };
    const std::map<std::string, std::string> messages = {
        {"empty.fli", "Not correct type of file"},
        {"short_header.fli", "Not correct type of file"},
        {"other_magic.fli", "Not correct type of file"},
        {"frame_size_0.fli", "File too short"},
        {"frame_size_15.fli", "File too short"},
        {"frame_size_65552.fli", "Out of memory"},
        {"count_32767.fli", "File too short"},
    };
    TempFolder folder;
    for (const auto& [name, contents] : files) write_file(folder / name, contents);
    // None of these is a file to play: a pipe would block the player, the others fail.
    fs::create_symlink(folder / "nowhere", folder / "gone.fli");
    fs::create_directory(folder / "folder.fli");
    ASSERT_EQ(mkfifo((folder / "pipe.fli").c_str(), 0644), 0);
    ASSERT_TRUE(make_socket(folder / "socket.fli"));
    make_zero_device(folder / "zero.fli");

    std::string expected;  // in name order, as the map keeps them
    for (const auto& [name, message] : messages) expected += message + "\n";
    auto before = snapshot(folder.path);

    CommandResult result = run({.command = {VANTREEL}, .environment = HEADLESS, .folder = folder.path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(snapshot(folder.path), before);
}

}  // namespace
