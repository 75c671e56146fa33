// The programs started from a terminal (a pseudo-terminal under `script`), headless: a key
// typed there counts, and the terminal is set back as it was on every way out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "files.h"
#include "fli_build.h"

namespace {

const std::string QUILLOP = QUILLOP_PATH;
const std::string VANTREEL = VANTREEL_PATH;
const std::string SAMPLE = std::string(SOURCE_DIR) + "/samples/sample.fli";

// After the program: its status, and what the terminal does with typed keys ("icanon echo"
// when it is as a shell leaves it, "-icanon -echo" when a program left it passing keys on).
const std::string AFTER = "; echo \"status $?\"; stty -a | grep -o -- '-\\?icanon\\|-\\?echo ' | tr '\\n' ' '";

TEST(Terminal, TypedKeysCountAndTheTerminalIsSetBackOnEveryWayOut) {
    if (!have_program("script")) GTEST_SKIP() << "needs script";
    struct Case {
        const char* name;
        std::string command;  // run in the terminal, in the test's folder
        std::string typed;    // at the terminal, a moment after the program started
        const char* status;
    };
    const Case cases[] = {
        {"a key ends quillop's playback", "'" + QUILLOP + "' '" + SAMPLE + "' out.fli", "q", "status 0"},
        {"a stop", "timeout --foreground --preserve-status -s INT 1 '" + QUILLOP + "' '" + SAMPLE + "' out.fli", "",
         "status 130"},
        {"a failure after the keyboard was asked", "'" + VANTREEL + "'", "", "status 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        write_file(folder / "junk.fli", Bytes(200, 'x'));
        Child terminal({.command = {"script", "-qec", c.command + AFTER, "/dev/null"},
                        .environment = HEADLESS,
                        .folder = folder.path,
                        .input_stays_open = true});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!c.typed.empty()) {
            EXPECT_TRUE(terminal.send_input(c.typed));
        }
        EXPECT_EQ(terminal.wait(20), 0);
        const std::string& seen = terminal.output();
        EXPECT_NE(seen.find(c.status), std::string::npos) << seen;
        EXPECT_NE(seen.find("icanon echo"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("-icanon"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("-echo"), std::string::npos) << seen;
    }
}

// In a shell with job control a program can reach the front of the terminal without being
// stopped and continued (`&` then `fg`, or Ctrl+Z, `bg`, `fg`): keys typed there count from
// then on, and the terminal is set back when it ends.
TEST(Terminal, KeysCountWhenTheProgramComesToTheFront) {
    if (!have_program("script") || !have_program("bash")) GTEST_SKIP() << "needs script and bash";
    struct Case {
        const char* name;
        std::vector<std::string> typed;  // at the shell's prompt and to the program, a moment apart
    };
    const std::string start = "'" + QUILLOP + "' '" + SAMPLE + "' out.fli";
    const Case cases[] = {
        {"started in the back", {start + " &\n", "fg\n", "q"}},
        {"stopped, sent to the back, brought to the front", {start + "\n", "\x1a", "bg\n", "fg\n", "q"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        Child terminal({.command = {"script", "-qec", "bash --norc --noprofile -i", "/dev/null"},
                        .environment = HEADLESS,
                        .folder = folder.path,
                        .input_stays_open = true});
        for (const std::string& keys : c.typed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            EXPECT_TRUE(terminal.send_input(keys));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        EXPECT_TRUE(terminal.send_input(AFTER.substr(2) + "; exit\n"));  // the status of fg: the program's
        EXPECT_EQ(terminal.wait(20), 0);
        const std::string& seen = terminal.output();
        EXPECT_NE(seen.find("status 0"), std::string::npos) << seen;
        EXPECT_NE(seen.find("icanon echo"), std::string::npos) << seen;
        EXPECT_EQ(read_file(folder / "out.fli").empty(), false);
    }
}

}  // namespace
