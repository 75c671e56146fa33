// A program of someone else's that links the library keeps what is its own: its signal
// dispositions, its terminal and its standard input. Only the tools take the console.
#include <gtest/gtest.h>

#include <string>

#include "child.h"

namespace {
const std::string USER = std::string(TEST_HELPERS_DIR) + "/library_user";
const std::string SAMPLE = std::string(SOURCE_DIR) + "/samples/sample.fli";

TEST(LibraryUser, KeepsItsSignalsAndItsStandardInput) {
    CommandResult r = run({.command = {USER, SAMPLE}, .environment = HEADLESS, .input = "typed"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "signals kept\ninput: typed\n");
}

TEST(LibraryUser, KeepsItsTerminal) {
    if (!have_program("script")) GTEST_SKIP() << "needs script";
    CommandResult r = run({.command = {"script", "-qec", "'" + USER + "' '" + SAMPLE + "'", "/dev/null"},
                           .environment = HEADLESS, .input_stays_open = true, .timeout = 20});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("signals kept"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("terminal kept"), std::string::npos) << r.output;
}
}  // namespace
