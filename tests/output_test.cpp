// The converter's output as a user finds it: either what was there before or the whole new
// animation, whatever ends the run, and whatever the output's name is (a link, a second name
// of another file, a name through our own standard output). The real program, headless.
#include <gtest/gtest.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fli/format.h"
#include "bytes.h"
#include "child.h"
#include "files.h"

namespace {

namespace fs = std::filesystem;
const std::string QUILLOP = QUILLOP_PATH;
const std::string SAMPLE = std::string(SOURCE_DIR) + "/samples/sample.fli";
const Bytes OLD = {'o', 'l', 'd'};

// The sample converted by a run that nothing disturbed.
const Bytes& converted_sample() {
    static const Bytes bytes = [] {
        TempFolder folder;
        run({.command = {QUILLOP, SAMPLE, folder / "out.fli"}, .environment = HEADLESS, .input = "q"});
        return read_file(folder / "out.fli");
    }();
    return bytes;
}

// A conversion whose input comes through a named pipe, half of it at first, so that it is
// surely under way, with its output started (`lands` is where its name leads), when the
// test acts.
class HeldConversion {
public:
    HeldConversion(const std::string& folder, const std::string& output, const std::string& lands = "")
        : input_(folder + "/in.pipe"), bytes_(read_file(SAMPLE)) {
        std::string written = lands.empty() ? output : lands;
        if (mkfifo(input_.c_str(), 0600) != 0) return;
        quillop_ = std::make_unique<Child>(Launch{.command = {QUILLOP, input_, output}, .environment = HEADLESS});
        pipe_ = open_pipe_for_writing(input_);
        size_t half = bytes_.size() / 2;
        if (pipe_ < 0 || write(pipe_, bytes_.data(), half) != static_cast<ssize_t>(half)) return;
        started_ = within(5, [&] { return size_or_zero(unfinished_file(written)) > FLI_HEADER_BYTES; });
    }
    ~HeldConversion() {
        if (pipe_ >= 0) close(pipe_);
    }
    bool started() const { return started_; }
    Child& quillop() { return *quillop_; }
    // Sends the rest of the input (a converter that stopped takes none of it), or ends it there.
    void finish_input(bool whole) {
        size_t half = bytes_.size() / 2;
        if (whole) {
            ssize_t taken = write(pipe_, bytes_.data() + half, bytes_.size() - half);
            static_cast<void>(taken);
        }
        close(pipe_);
        pipe_ = -1;
    }
    // Once the output has taken its name, the converter plays it until a key that standard
    // input never brings: a stop ends that playback.
    void stop_playback(const std::string& output) {
        within(5, [&] { return unfinished_file(output) == ""; });
        quillop_->send_signal(SIGTERM);
    }
    int wait() { return quillop_->wait(60); }

private:
    std::string input_;
    Bytes bytes_;
    std::unique_ptr<Child> quillop_;
    int pipe_ = -1;
    bool started_ = false;
};

TEST(Output, AStopBySignalRunsOnceAndLeavesTheOldOutputAsItWas) {
    struct Case {
        const char* name;
        std::vector<int> signals;
    };
    const Case cases[] = {
        {"SIGINT", {SIGINT}},
        {"SIGTERM", {SIGTERM}},
        {"SIGHUP", {SIGHUP}},
        {"SIGQUIT", {SIGQUIT}},
        {"SIGINT then SIGTERM", {SIGINT, SIGTERM}},
        {"two SIGINTs", {SIGINT, SIGINT}},
        {"SIGTERM then SIGINT", {SIGTERM, SIGINT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::string output = folder / "out.fli";
        write_file(output, OLD);
        HeldConversion run(folder.path, output);
        ASSERT_TRUE(run.started());
        for (int number : c.signals) run.quillop().send_signal(number);
        run.finish_input(true);  // a converter that did not stop would finish
        // Signals sent at once may arrive in either order: the one taken gives the status.
        int status = run.wait();
        EXPECT_TRUE(status == 128 + c.signals.front() || status == 128 + c.signals.back()) << status;
        EXPECT_EQ(read_file(output), OLD);
        EXPECT_EQ(unfinished_file(output), "");
    }
}

// Signals that end the program where it stands: at worst a file whose name says it is
// unfinished is left, and the player passes it over.
TEST(Output, AKilledConversionLeavesOnlyAFileThatSaysItIsUnfinished) {
    for (int number : {SIGKILL, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(number);
        TempFolder folder;
        std::string output = folder / "out.fli";
        fs::copy_file(SAMPLE, output);
        HeldConversion run(folder.path, output);
        ASSERT_TRUE(run.started());
        run.quillop().send_signal(number);
        EXPECT_EQ(run.wait(), 128 + number);
        EXPECT_EQ(read_file(output), read_file(SAMPLE));
        std::string left = unfinished_file(output);
        EXPECT_NE(left.find("/out.fli.unfinished-"), std::string::npos) << left;
        // The player's search for "*.FLI" passes it over.
        EXPECT_NE(fnmatch("*.fli", fs::path(left).filename().c_str(), FNM_CASEFOLD), 0) << left;
    }
}

TEST(Output, AnIgnoredSignalLetsTheConversionFinish) {
    TempFolder folder;
    std::string output = folder / "out.fli";
    HeldConversion run(folder.path, output);
    ASSERT_TRUE(run.started());
    run.quillop().send_signal(SIGPIPE);
    run.finish_input(true);
    run.stop_playback(output);
    EXPECT_EQ(run.wait(), 128 + SIGTERM);
    EXPECT_EQ(read_file(output), converted_sample());
}

enum class Ending { FAILURE, STOP, SUCCESS };

void write_other(const TempFolder& folder) { write_file(folder / "other.fli", OLD); }

// An output that is a link or a second name: a run that fails or is stopped changes no name
// and no file; one that succeeds puts the new animation where the name leads, and the link
// keeps pointing there.
TEST(Output, ALinkedOutputKeepsItsLinkAndTheFilesBehindIt) {
    struct Case {
        const char* name;
        void (*make)(const TempFolder& folder);  // out.fli, and other.fli holding OLD when it exists
        const char* replaced;  // the file that holds the new animation after a success
    };
    const Case cases[] = {
        {"a symbolic link to another file",
         [](const TempFolder& f) { write_other(f); fs::create_symlink("other.fli", f / "out.fli"); }, "other.fli"},
        {"a second hard link of another file",
         [](const TempFolder& f) { write_other(f); fs::create_hard_link(f / "other.fli", f / "out.fli"); }, "out.fli"},
        {"a dangling link", [](const TempFolder& f) { fs::create_symlink("sub/../other.fli", f / "out.fli"); fs::create_directory(f / "sub"); },
         "other.fli"},
    };
    for (const Case& c : cases) {
        for (Ending ending : {Ending::FAILURE, Ending::STOP, Ending::SUCCESS}) {
            SCOPED_TRACE(std::string(c.name) + (ending == Ending::FAILURE ? ", failing" : ending == Ending::STOP ? ", stopped" : ", succeeding"));
            TempFolder folder;
            c.make(folder);
            std::string output = folder / "out.fli";
            bool link = fs::is_symlink(output);
            std::string leads_to = link ? fs::read_symlink(output).string() : "";
            bool had_other = fs::exists(folder / "other.fli");
            HeldConversion run(folder.path, output, folder / c.replaced);
            ASSERT_TRUE(run.started());
            if (ending == Ending::STOP) run.quillop().send_signal(SIGTERM);
            run.finish_input(ending != Ending::FAILURE);
            if (ending == Ending::SUCCESS) run.stop_playback(folder / c.replaced);
            EXPECT_EQ(run.wait(), ending == Ending::FAILURE ? 1 : 128 + SIGTERM);
            EXPECT_EQ(fs::is_symlink(output), link);
            if (link) {
                EXPECT_EQ(fs::read_symlink(output).string(), leads_to);
            }
            if (ending == Ending::SUCCESS) {
                EXPECT_EQ(read_file(folder / c.replaced), converted_sample());
                if (std::string(c.replaced) != "other.fli" && had_other) {
                    EXPECT_EQ(read_file(folder / "other.fli"), OLD);
                }
            } else {
                EXPECT_EQ(fs::exists(folder / "other.fli"), had_other);
                if (had_other) {
                    EXPECT_EQ(read_file(folder / "other.fli"), OLD);
                }
            }
            EXPECT_EQ(unfinished_file(folder / "other.fli"), "");
            EXPECT_EQ(unfinished_file(output), "");
        }
    }
}

// A name that leads through the program's own standard output: a failing run removes
// nothing, whatever the name is.
TEST(Output, AFailureRemovesNothingButItsOwnUnfinishedFile) {
    TempFolder folder;
    fs::create_symlink("/proc/self/fd/1", folder / "out.fli");
    Bytes bytes = read_file(SAMPLE);
    write_file(folder / "cut.fli", Bytes(bytes.begin(), bytes.begin() + 50000));
    CommandResult r = run({.command = shell("'" + QUILLOP + "' cut.fli out.fli >printed.txt; echo $?"),
                           .environment = HEADLESS, .folder = folder.path, .input = "q"});
    EXPECT_EQ(r.output, "1\n");
    EXPECT_EQ(read_file(folder / "printed.txt"), (Bytes{'F', 'i', 'l', 'e', ' ', 't', 'o', 'o', ' ', 's', 'h', 'o', 'r', 't', '\n'}));
    EXPECT_TRUE(fs::is_symlink(folder / "out.fli"));
    EXPECT_EQ(unfinished_file(folder / "printed.txt"), "");
}

TEST(Output, TwoRunsAtOnceOnOneOutputLeaveOneWholeAnimation) {
    TempFolder folder;
    std::string output = folder / "out.fli";
    std::string one = "printf q | '" + QUILLOP + "' '" + SAMPLE + "' '" + output + "'";
    for (int round = 0; round < 5; ++round) {
        CommandResult r = run({.command = shell("(" + one + ") & (" + one + "); a=$?; wait $!; echo $a $?"), .environment = HEADLESS});
        EXPECT_EQ(r.output, "0 0\n") << round;
        EXPECT_EQ(read_file(output), converted_sample()) << round;
    }
    EXPECT_EQ(unfinished_file(output), "");
}

// Standard descriptors closed at start: the output must not land on one of them and be read
// as keys or written into as messages.
TEST(Output, ClosedStandardDescriptorsTakeNoFile) {
    for (const char* closed : {"<&-", ">&- 2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closed);
        TempFolder folder;
        std::string output = folder / "out.fli";
        CommandResult r = run({.command = shell("'" + QUILLOP + "' '" + SAMPLE + "' '" + output + "' " + closed +
                                                " & pid=$!; i=0; while [ ! -e '" + output + "' ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done;"
                                                " sleep 0.2; kill -TERM $pid; wait $pid"),
                               .environment = HEADLESS});
        EXPECT_EQ(r.status, 128 + SIGTERM) << "still playing, with no key read" << r.output;
        EXPECT_EQ(read_file(output), converted_sample());
    }
}

// A folder so deep that its path is longer than the host's longest path: relative names
// still tell the output from the input. (bash, since a plain shell may not enter it.)
TEST(Output, TheSameFileIsKnownInAFolderOfAnyDepth) {
    TempFolder folder;
    const std::string part(200, 'd');
    // ({1..25} is bash's own.)
    std::string in_deep = "for i in {1..25}; do mkdir -p " + part + " && cd " + part + " || exit 1; done && ";
    auto in_bash = [&](const std::string& script) {
        return run({.command = {"bash", "-c", in_deep + script}, .environment = HEADLESS, .folder = folder.path, .input = "q"});
    };
    ASSERT_EQ(in_bash("cp '" + SAMPLE + "' in.fli && ln -s in.fli link.fli && ln in.fli hard.fli").status, 0);
    for (const char* other : {"in.fli", "./in.fli", "link.fli", "hard.fli"}) {
        CommandResult r = in_bash("'" + QUILLOP + "' in.fli " + other);
        EXPECT_EQ(r.status, 1) << other;
        EXPECT_EQ(r.output, "Input and output are the same file\n") << other;
    }
    CommandResult r = in_bash("'" + QUILLOP + "' in.fli out.fli && cmp -s in.fli '" + SAMPLE + "' && cat out.fli");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Bytes(r.output.begin(), r.output.end()), converted_sample());
}

}  // namespace

// Every name the file system takes can be written: the unfinished file's own name keeps
// within the longest name, also when the output's name is that long, and in the middle of a
// character of more than one byte it is not cut.
TEST(Output, NamesAsLongAsTheFileSystemTakesAreWritten) {
    const std::string two_bytes = "\xC3\xA9";  // é
    std::string accented;
    while (accented.size() + two_bytes.size() + 4 <= 255) accented += two_bytes;
    const std::string names[] = {std::string(200, 'n') + ".fli", std::string(234, 'n') + ".fli",
                                 std::string(251, 'n') + ".fli", accented + ".fli", "x" + accented + ".fli"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_LE(name.size(), 255u);
        TempFolder folder;
        CommandResult r = run({.command = {QUILLOP, SAMPLE, folder / name}, .environment = HEADLESS, .input = "q"});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(read_file(folder / name), converted_sample());
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
    }
}
