/*
 * Checks the functions that scan one byte area or compare two of them. The counting functions
 * return how many leading positions meet a condition, up to a limit; the two searches return the
 * index where a suitable stretch starts, or the window's length if there is none. Small cases with
 * known answers come first, and the last test sets the functions against plain loops on 3000
 * random pairs of areas.
 */
#include "fliwrite/compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "bytes.h"

namespace {

TEST(CountRun, CountsLeadingEqualBytesUpToTheLimit) {
    // The 6 at index 40 ends the run, so limits 41 and 61 both give 40, and a start on the 6
    // itself gives 1.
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
        // A word counts if both its bytes agree: a difference at byte 5 spoils word 2, so two
        // words are counted.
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
        // The one agreeing byte ends the count; a limit of at / 2 ends it sooner, or at the same
        // place when at is 0.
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
    // A stretch shorter than agreement counts only if it reaches the end: DDDAA gives 3 and DDDADA
    // gives 5, but in DDDDAD the lone A is followed by a D, so the answer is the length, 6.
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
    // The window bounds the whole run, not just its start: 05 05 05 05 in a window of 3 gives 3,
    // which means none was found.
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

// Each search against the same search one position at a time, over areas whose stretches of
// equal and agreeing bytes end at every place within and across the blocks compared at once.
TEST(BlockSearches, AgreeWithSearchesOnePositionAtATime) {
    auto naive_run = [](const uint8_t* area, size_t limit) {
        size_t r = 0;
        while (r < limit && area[r] == area[0]) ++r;
        return r;
    };
    // Counts leading places that agree, or that differ when equal is false.
    auto naive_equal = [](const uint8_t* a, const uint8_t* b, size_t limit, bool equal) {
        size_t i = 0;
        while (i < limit && (a[i] == b[i]) == equal) ++i;
        return i;
    };
    auto naive_agreement = [&](const uint8_t* p, const uint8_t* c, size_t m, size_t n) {
        for (size_t i = 0;;) {
            i += naive_equal(p + i, c + i, m - i, false);
            if (i == m) return m;
            // With fewer than n bytes left the search is decided here: i if they all agree, else
            // m. For D A D A and n = 4, i is 1 and the rest does not all agree, so 4 is returned
            // although the last byte agrees.
            if (i + n > m) return naive_equal(p + i, c + i, m - i, true) == m - i ? i : m;
            const size_t agreeing = naive_equal(p + i, c + i, n, true);
            if (agreeing == n) return i;
            i += agreeing;
        }
    };
    auto naive_long_run = [&](const uint8_t* area, size_t m, size_t n) {
        for (size_t i = 0;;) {
            if (m - i < n) return m;
            const size_t r = naive_run(area + i, m - i);
            if (r >= n) return i;
            // A run shorter than n can be skipped whole, since a start inside it would give a
            // shorter run still. With n at least 1, r is too, so the loop moves on.
            i += r;
        }
    };
    std::mt19937 random(43);
    for (int trial = 0; trial < 3000; ++trial) {
        Bytes a(400), b(400);
        for (size_t x = 0; x < a.size();) {
            const size_t length = 1 + random() % (trial % 2 == 0 ? 6 : 90);
            const uint8_t value = static_cast<uint8_t>(random() % 3);
            const bool agree = random() % 2 == 0;
            for (size_t i = x; i < std::min(x + length, a.size()); ++i) {
                a[i] = value;
                // The added 1 or 2 keeps b different from a. It is drawn for each byte, so runs in
                // b can break up where a holds one value.
                b[i] = agree ? value : static_cast<uint8_t>(value + 1 + random() % 2);
            }
            x += length;
        }
        const uint16_t limit = static_cast<uint16_t>(random() % 300);
        const uint8_t* pa = a.data() + random() % 32;
        // The same offset in both areas keeps their stretches lined up. The largest offset and
        // limit, 31 + 299, stay within the 400 bytes.
        const uint8_t* pb = b.data() + (pa - a.data());
        const std::string at = "trial " + std::to_string(trial) + ", limit " + std::to_string(limit);
        ASSERT_EQ(count_run(pa, limit), naive_run(pa, limit)) << at;
        ASSERT_EQ(count_equal_bytes(pa, pb, limit), naive_equal(pa, pb, limit, true)) << at;
        ASSERT_EQ(count_unequal_bytes(pa, pb, limit), naive_equal(pa, pb, limit, false)) << at;
        // An odd limit is rounded down to whole words: 7 becomes 3 words, or 6 bytes, and 5 equal
        // bytes then make 2 words.
        ASSERT_EQ(count_equal_words(pa, pb, static_cast<uint16_t>(limit / 2)), naive_equal(pa, pb, limit / 2 * 2, true) / 2) << at;
        const uint16_t window = static_cast<uint16_t>(1 + random() % 130);
        const uint16_t length = static_cast<uint16_t>(1 + random() % 6);
        ASSERT_EQ(find_agreement(pa, pb, window, length), naive_agreement(pa, pb, window, length)) << at;
        ASSERT_EQ(find_long_run(pb, window, length), naive_long_run(pb, window, length)) << at;
    }
}

}  // namespace
