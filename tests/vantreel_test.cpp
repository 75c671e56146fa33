// The directory player run as it is, headless, with keys on standard input. Which files it
// plays is watched from outside through inotify: each open of a file in its folder, in
// order, with the time it stayed open.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "child.h"
#include "files.h"
#include "fli_build.h"

namespace {

using Clock = std::chrono::steady_clock;

// A frame that sets pixel 0 of row 0, one whose magic is wrong, and one whose size runs past it.
const Bytes FRAME = fli_frame({dot_chunk(0, 7)});
const Bytes DAMAGED_FRAME = fli_frame({dot_chunk(0, 7)}, 0x1234);
const Bytes FRAME_CUT_SHORT = with_size(FRAME, 500);

// `frame_count` good frames and no ring frame: a player that reads past the counted frames
// says "File too short".
Bytes counted_frames_only(int16_t frame_count, uint16_t speed) {
    return fli_file(frame_count, std::vector<Bytes>(static_cast<size_t>(frame_count), FRAME), speed);
}

enum class Keys { NONE, WAITING_AT_START, WHEN_THE_FIRST_FILE_OPENS };

struct Opening {
    std::string name;
    double seconds_open;
};
struct PlayerRun {
    int status = -1;
    std::string output;
    std::vector<Opening> openings;
    std::vector<std::string> opened() const {
        std::vector<std::string> names;
        for (const auto& o : openings) names.push_back(o.name);
        return names;
    }
};

// Runs the player in `folder`, headless unless `display` is false (then with no display at
// all), sending the key "q" as `keys` says.
// With `messages_lost`, nobody reads what it prints (as in `vantreel | true`), and the
// output holds only its exit status.
PlayerRun run_player(const std::string& folder, Keys keys, bool display = true, bool messages_lost = false) {
    PlayerRun run;
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE) < 0) return run;
    // A key waiting at start is in the pipe before the player runs.
    std::vector<std::string> command = {VANTREEL_PATH};
    if (messages_lost) command = shell("exec 3>&1; { '" VANTREEL_PATH "'; echo $? >&3; } | true");
    Child player({.command = command,
                  .environment = display ? HEADLESS : NO_DISPLAY,
                  .folder = folder,
                  .input = keys == Keys::WAITING_AT_START ? "q" : "",
                  .input_stays_open = keys == Keys::WHEN_THE_FIRST_FILE_OPENS});

    std::map<std::string, Clock::time_point> open_since;
    auto take_events = [&] {
        alignas(inotify_event) char buffer[4096];
        ssize_t got;
        while ((got = read(watch, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + got;) {
                const inotify_event* event = reinterpret_cast<const inotify_event*>(p);
                p += sizeof(inotify_event) + event->len;
                if (event->len == 0 || (event->mask & IN_ISDIR)) continue;
                std::string name = event->name;
                if (event->mask & IN_OPEN) {
                    open_since[name] = Clock::now();
                    run.openings.push_back(Opening{name, -1});
                    if (keys == Keys::WHEN_THE_FIRST_FILE_OPENS && run.openings.size() == 1) {
                        if (!player.send_input("q")) ADD_FAILURE() << "no key sent";
                        player.close_input();
                    }
                } else if (event->mask & IN_CLOSE_NOWRITE) {
                    for (auto o = run.openings.rbegin(); o != run.openings.rend(); ++o)
                        if (o->name == name && o->seconds_open < 0) {
                            o->seconds_open = std::chrono::duration<double>(Clock::now() - open_since[name]).count();
                            break;
                        }
                }
            }
        }
    };

    auto give_up = Clock::now() + std::chrono::seconds(60);
    while (player.wait(0) < 0) {
        pollfd events{watch, POLLIN, 0};
        poll(&events, 1, 20);
        take_events();
        if (Clock::now() > give_up) {
            ADD_FAILURE() << "the player did not end";
            break;
        }
    }
    take_events();
    run.status = player.wait(0);
    run.output = player.output();
    close(watch);
    return run;
}

TEST(Vantreel, WithoutAMatchingFileItSaysSoAndTouchesNothing) {
    TempFolder folder;
    write_file(folder / "notes.txt", counted_frames_only(1, 1));
    write_file(folder / ".hidden.fli", counted_frames_only(1, 1));
    ASSERT_EQ(mkdir((folder / "folder.fli").c_str(), 0755), 0);
    for (bool display : {true, false}) {
        SCOPED_TRACE(display ? "headless" : "no display at all");
        PlayerRun run = run_player(folder.path, Keys::WAITING_AT_START, display);
        EXPECT_EQ(run.output, "No .FLI files\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.opened().empty());
    }
}

TEST(Vantreel, WithoutADisplayItPlaysNothing) {
    TempFolder folder;
    write_file(folder / "a.fli", counted_frames_only(2, 1));
    PlayerRun run = run_player(folder.path, Keys::NONE, false);
    EXPECT_EQ(run.output, "vantreel: no display for a window; to run without one, set SDL_VIDEODRIVER=dummy and give keys on standard input\nNot a VGA/MCGA display\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.opened().empty());
}

TEST(Vantreel, PlaysEveryFileOnceInNameOrder) {
    TempFolder folder;
    for (const char* name : {"delta.fli", "alpha.FLI", "echo.fli", "bravo.Fli", "charlie.fli"})
        write_file(folder / name, counted_frames_only(3, 1));
    const std::vector<std::string> order = {"alpha.FLI", "bravo.Fli", "charlie.fli", "delta.fli", "echo.fli"};
    PlayerRun run = run_player(folder.path, Keys::NONE);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.opened(), order);
}

TEST(Vantreel, EachFileShowsItsCountedFramesAndAFailureDoesNotEndTheRun) {
    struct Case {
        const char* name;
        Bytes contents;
        const char* message;  // null for none
    };
    const Case cases[] = {
        // Nothing after the only counted frame is read, and nothing waits for it.
        {"one.fli", fli_file(1, {FRAME, DAMAGED_FRAME}, 100), nullptr},
        {"one_cut.fli", fli_file(1, {FRAME_CUT_SHORT}), "File too short"},
        // The callback says stop before the first frame.
        {"zero.fli", fli_file(0, {FRAME_CUT_SHORT}), nullptr},
        {"minus.fli", fli_file(-1, {FRAME_CUT_SHORT}), nullptr},
        {"two.fli", counted_frames_only(2, 1), nullptr},
        {"junk.fli", Bytes(200, 'x'), "Not correct type of file"},
    };
    TempFolder folder;
    std::map<std::string, const char*> message_of;
    for (const auto& c : cases) {
        write_file(folder / c.name, c.contents);
        message_of[c.name] = c.message;
    }
    std::vector<std::string> order = fli_files_in_name_order(folder.path);
    std::string expected;
    for (const auto& name : order)
        if (message_of[name]) expected += std::string(message_of[name]) + "\n";

    PlayerRun run = run_player(folder.path, Keys::NONE);
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.opened(), order);
}

TEST(Vantreel, AKeyWaitingAtStartPlaysNothing) {
    TempFolder folder;
    write_file(folder / "a.fli", counted_frames_only(2, 1));
    write_file(folder / "b.fli", counted_frames_only(2, 1));
    PlayerRun run = run_player(folder.path, Keys::WAITING_AT_START);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.opened().empty());
}

TEST(Vantreel, AKeyDuringAFileStopsThePlayerAfterIt) {
    TempFolder folder;
    constexpr uint16_t SPEED = 20;  // two waits of 20 x 65 clock units: about 0.56 s in all
    for (const char* name : {"a.fli", "b.fli", "c.fli"}) write_file(folder / name, counted_frames_only(3, SPEED));
    PlayerRun run = run_player(folder.path, Keys::WHEN_THE_FIRST_FILE_OPENS);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.openings.size(), 1u);
    EXPECT_EQ(run.openings[0].name, fli_files_in_name_order(folder.path).front());
    // Played to its last frame: open for both waits, less what watching from outside may lose.
    EXPECT_GE(run.openings[0].seconds_open, 1.5 * SPEED * 65 * 256 / 1193182.0);
}

TEST(Vantreel, AMessageNobodyReadsDoesNotStopThePlayer) {
    TempFolder folder;
    for (const char* name : {"a.fli", "b.fli", "c.fli"}) write_file(folder / name, counted_frames_only(2, 1));
    std::vector<std::string> order = fli_files_in_name_order(folder.path);
    write_file(folder / order.front(), Bytes(200, 'x'));  // the first file's message is lost
    PlayerRun run = run_player(folder.path, Keys::NONE, true, true);
    EXPECT_EQ(run.output, "1\n");
    EXPECT_EQ(run.opened(), order);
}

// FLC files play beside FLI files, in one name order, each as what it holds: an FLC under an
// FLI's name too. Names of neither kind are passed over, also where the search would take them.
TEST(Vantreel, PlaysFliAndFlcFilesInOneNameOrderWhateverTheirNamesSay) {
    FlcLayout small, large;
    small.width = 100;
    small.height = 60;
    small.milliseconds = 10;
    large.width = 700;
    large.height = 500;
    large.milliseconds = 10;
    const Bytes flc_frame = fli_frame({fli_chunk(FLC_CHUNK_WORD_DELTA, word_delta(1, packet_count(0)))});
    TempFolder folder;
    write_file(folder / "b.flc", flc_file(2, {flc_frame, flc_frame}, small));
    write_file(folder / "a.fli", counted_frames_only(2, 1));
    write_file(folder / "C.FLC", flc_file(3, {flc_frame, flc_frame, flc_frame}, large));
    write_file(folder / "d.fli", flc_file(2, {flc_frame, flc_frame}, small));  // an FLC under an FLI's name
    write_file(folder / "e.flx", counted_frames_only(2, 1));
    write_file(folder / "f.fl", counted_frames_only(2, 1));
    PlayerRun run = run_player(folder.path, Keys::NONE);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.opened(), (std::vector<std::string>{"a.fli", "b.flc", "C.FLC", "d.fli"}));
}

TEST(Vantreel, NamesOfNeitherKindAloneAreNoAnimations) {
    TempFolder folder;
    write_file(folder / "e.flx", counted_frames_only(2, 1));
    PlayerRun run = run_player(folder.path, Keys::NONE);
    EXPECT_EQ(run.output, "No .FLI files\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.opened().empty());
}

// An FLC larger than any mode is refused with its message, and the files after it play.
TEST(Vantreel, AnFlcNoModeHoldsSaysSoAndTheNextFilePlays) {
    FlcLayout huge;
    huge.width = 2000;
    huge.height = 100;
    const Bytes flc_frame = fli_frame({});
    TempFolder folder;
    write_file(folder / "a.flc", flc_file(1, {flc_frame}, huge));
    write_file(folder / "b.fli", counted_frames_only(2, 1));
    PlayerRun run = run_player(folder.path, Keys::NONE);
    EXPECT_EQ(run.output, "Too large for any display mode\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.opened(), (std::vector<std::string>{"a.flc", "b.fli"}));
}

}  // namespace
