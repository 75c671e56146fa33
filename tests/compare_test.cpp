#include "fliwrite/compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bytes.h"

namespace {

TEST(CountRun, CountsLeadingEqualBytesUpToTheLimit) {
    Bytes area = Bytes(40, 5) + Bytes{6} + Bytes(20, 5);
    EXPECT_EQ(count_run(area.data(), 0), 0);
    EXPECT_EQ(count_run(area.data(), 1), 1);
    for (uint16_t limit : {uint16_t{2}, uint16_t{7}, uint16_t{8}, uint16_t{9}, uint16_t{16}, uint16_t{39}, uint16_t{40}}) EXPECT_EQ(count_run(area.data(), limit), limit);
    EXPECT_EQ(count_run(area.data(), 41), 40);
    EXPECT_EQ(count_run(area.data(), 61), 40);
    EXPECT_EQ(count_run(area.data() + 40, 21), 1);
    for (size_t stop = 1; stop < 20; ++stop) {
        Bytes run = Bytes(stop, 9) + Bytes{0} + Bytes(20, 9);
        EXPECT_EQ(count_run(run.data(), 30), stop) << stop;
    }
}

TEST(CountEqual, CountsLeadingEqualBytesAndWordsUpToTheLimit) {
    for (size_t at = 0; at < 24; ++at) {
        Bytes a(40, 3), b(40, 3);
        b[at] = 4;
        EXPECT_EQ(count_equal_bytes(a.data(), b.data(), 40), at) << at;
        EXPECT_EQ(count_equal_bytes(a.data(), b.data(), static_cast<uint16_t>(at / 2)), at / 2) << at;
        EXPECT_EQ(count_equal_words(a.data(), b.data(), 20), at / 2) << at;
        EXPECT_EQ(count_equal_words(a.data(), b.data(), 1), at >= 2 ? 1 : 0) << at;
    }
    Bytes same(40, 8);
    EXPECT_EQ(count_equal_bytes(same.data(), same.data(), 0), 0);
    EXPECT_EQ(count_equal_bytes(same.data(), same.data(), 37), 37);
    EXPECT_EQ(count_equal_words(same.data(), same.data(), 20), 20);
}

TEST(CountUnequalBytes, CountsLeadingDifferingBytesUpToTheLimit) {
    for (size_t at = 0; at < 24; ++at) {
        Bytes a(40, 1), b(40, 2);
        b[at] = 1;
        EXPECT_EQ(count_unequal_bytes(a.data(), b.data(), 40), at) << at;
        EXPECT_EQ(count_unequal_bytes(a.data(), b.data(), static_cast<uint16_t>(at / 2)), at / 2) << at;
    }
    Bytes a(40, 1), b(40, 2);
    EXPECT_EQ(count_unequal_bytes(a.data(), b.data(), 0), 0);
    EXPECT_EQ(count_unequal_bytes(a.data(), b.data(), 37), 37);
}

// Each case's pattern marks where the two areas differ (D) or agree (A).
TEST(FindAgreement, FindsWhereTheAreasBeginToAgree) {
    struct Case {
        const char* pattern;
        uint16_t agreement;
        uint16_t expected;
    };
    const Case cases[] = {
        {"DDDDD", 3, 5},         {"AAAD", 3, 0},          {"DAAAD", 3, 1},
        {"DAADAAAD", 3, 4},      {"DDAAAA", 4, 2},        {"DDDAA", 3, 3},
        {"DDDADA", 3, 5},        {"DDDDAD", 3, 6},        {"DADADAD", 3, 7},
        {"DDDDDDDDDDDDDDDDDDDDAAAD", 3, 20},
    };
    for (const Case& c : cases) {
        std::string pattern = c.pattern;
        Bytes previous(pattern.size(), 0), current(pattern.size(), 0);
        for (size_t i = 0; i < pattern.size(); ++i) current[i] = pattern[i] == 'D' ? 1 : 0;
        EXPECT_EQ(find_agreement(previous.data(), current.data(), static_cast<uint16_t>(pattern.size()),
                                 c.agreement),
                  c.expected)
            << c.pattern;
    }
}

TEST(FindLongRun, FindsTheFirstStretchOfTheRunLength) {
    struct Case {
        Bytes area;
        uint16_t window;
        uint16_t expected;
    };
    const Case cases[] = {
        {hex("01 02 03 04"), 4, 4},
        {hex("01 05 05 05 05 02"), 6, 1},
        {hex("01 02 03 04 05 05 05 05"), 8, 4},
        {hex("01 02 03 04 05 05 05"), 7, 7},
        {hex("05 05 05 05"), 3, 3},
        {hex("01 05 05 05 05 05"), 4, 4},
        {hex("01 01 01 02 02 02 02"), 7, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(find_long_run(c.area.data(), c.window, 4), c.expected);
    for (size_t at = 0; at < 30; ++at) {
        Bytes area = no_equal_neighbours(40);
        std::fill(area.begin() + static_cast<long>(at), area.begin() + static_cast<long>(at) + 4, 9);
        EXPECT_EQ(find_long_run(area.data(), 40, 4), at) << at;
        EXPECT_EQ(find_long_run(area.data(), static_cast<uint16_t>(at + 3), 4), at + 3) << at;
    }
}

}  // namespace
