/*
 * Checks two colour map encoders: encode_colour_delta, which writes the entries that differ
 * between two maps, and encode_all_colours, which writes a whole map as one packet. The data is a
 * packet count of two bytes, low byte first, then packets of a skip from the end of the packet
 * before, an entry count and three bytes an entry. Worked cases start from Maps, whose two maps
 * are equal until change is called. Random maps are compared with reference_delta, which finds the
 * changed stretches entry by entry.
 */
#include "fliwrite/colours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>
#include "bytes.h"

namespace {

// The previous map holds entry i as (i % 64, 63 - i % 64, i / 4); a change adds 1 to the
// entry's bytes that are named.
struct Maps {
    Bytes previous = Bytes(768), current;
    Maps() {
        for (size_t i = 0; i < 256; ++i) {
            previous[3 * i] = static_cast<uint8_t>(i % 64);
            previous[3 * i + 1] = static_cast<uint8_t>(63 - i % 64);
            previous[3 * i + 2] = static_cast<uint8_t>(i / 4);
        }
        current = previous;
    }
    Maps& change(size_t entry, std::initializer_list<int> components = {0, 1, 2}) {
        // Bytes start at 63 or less, so adding 1 makes them differ without wrapping: entry 5 goes
        // from 5, 58, 1 to 6, 59, 2.
        for (int c : components) ++current[3 * entry + static_cast<size_t>(c)];
        return *this;
    }
    Bytes entries(size_t first, size_t count) const {
        return Bytes(current.begin() + static_cast<long>(3 * first), current.begin() + static_cast<long>(3 * (first + count)));
    }
};

struct Encoded {
    Bytes data;      // the bytes up to the returned place
    size_t length;   // the returned place's distance from the start
};

Encoded encode_delta(const Maps& maps) {
    // 800 bytes exceed the longest result, 772: leaving out one entry saves three bytes and costs
    // at most two for another packet head.
    Bytes out(800, 0xEE);
    uint8_t* end = encode_colour_delta(maps.previous.data(), maps.current.data(), out.data(), 256);
    size_t length = static_cast<size_t>(end - out.data());
    out.resize(length);
    return {out, length};
}

// The data as written, with the pad byte left as the area held it.
Bytes with_pad(const Bytes& data) { return data.size() % 2 != 0 ? data + Bytes{0xEE} : data; }

TEST(EncodeColourDelta, IdenticalMapsGiveTheEmptyResult) {
    Encoded encoded = encode_delta(Maps());
    // With no change the returned place is 2 past the start, yet nothing is written there, not
    // even a zero count.
    EXPECT_EQ(encoded.data, (Bytes{0xEE, 0xEE}));
}

TEST(EncodeColourDelta, GivesTheBytesOfEachCase) {
    struct Case {
        const char* name;
        Maps maps;
        Bytes expected;
        size_t length;  // pad byte included
    };
    std::vector<Case> cases;
    for (int component = 0; component < 3; ++component) {
        Maps m;
        m.change(5, {component});
        cases.push_back({"entry 5, one byte", m, with_pad(Bytes{1, 0, 5, 1} + m.entries(5, 1)), 8});
    }
    {
        Maps m;
        m.change(5).change(7);
        // The second skip counts from entry 6, the first after the packet before, so it is 1. The
        // length is 2 + 5 + 5 = 12 and needs no pad.
        cases.push_back({"entries 5 and 7", m, Bytes{2, 0, 5, 1} + m.entries(5, 1) + Bytes{1, 1} + m.entries(7, 1), 12});
    }
    {
        Maps m;
        // Entry 6 agrees in two of its bytes but counts as changed, so the three entries stay one
        // packet: 2 + 2 + 9 = 13 bytes and a pad.
        m.change(5).change(6, {2}).change(7);
        cases.push_back({"entry 6 in its blue only", m, with_pad(Bytes{1, 0, 5, 3} + m.entries(5, 3)), 14});
    }
    {
        Maps m;
        m.change(6, {0, 2}).change(7, {1}).change(8);
        cases.push_back({"entries agreeing in some bytes", m, with_pad(Bytes{1, 0, 6, 3} + m.entries(6, 3)), 14});
    }
    {
        Maps m;
        m.change(0);
        cases.push_back({"entry 0", m, with_pad(Bytes{1, 0, 0, 1} + m.entries(0, 1)), 8});
    }
    {
        Maps m;
        m.change(255);
        cases.push_back({"entry 255", m, with_pad(Bytes{1, 0, 255, 1} + m.entries(255, 1)), 8});
    }
    {
        Maps m;
        for (size_t i = 0; i < 10; ++i) m.change(i);
        m.change(11);
        cases.push_back({"entries 0 to 9 and 11", m,
                         with_pad(Bytes{2, 0, 0, 10} + m.entries(0, 10) + Bytes{1, 1} + m.entries(11, 1)), 40});
    }
    {
        Maps m;
        for (size_t i = 0; i < 256; ++i)
            if (i != 100) m.change(i);
        cases.push_back({"all but entry 100", m,
                         with_pad(Bytes{2, 0, 0, 100} + m.entries(0, 100) + Bytes{1, 155} + m.entries(101, 155)), 772});
    }
    {
        Maps m;
        Bytes expected{128, 0, 0, 1};
        // Entry 0 uses the skip and count already in expected; each later even entry follows one
        // unchanged entry, so its skip is 1. 128 packets of 5 bytes and the packet count make 642.
        for (size_t i = 0; i < 256; i += 2) {
            m.change(i);
            if (i > 0) expected = expected + Bytes{1, 1};
            expected = expected + m.entries(i, 1);
        }
        cases.push_back({"even entries", m, expected, 642});
    }
    {
        Maps m;
        for (size_t i = 0; i < 256; ++i) m.change(i, {static_cast<int>(i % 3)});
        // An entry count of 256 does not fit a byte and is written as 0.
        cases.push_back({"every entry in one byte", m, Bytes{1, 0, 0, 0} + m.entries(0, 256), 772});
    }
    for (const Case& c : cases) {
        Encoded encoded = encode_delta(c.maps);
        EXPECT_EQ(with_pad(encoded.data), c.expected) << c.name;
        // with_pad adds a byte to odd data and would hide a pad the encoder had not counted, so
        // the length is checked by itself.
        EXPECT_EQ(encoded.length, c.length) << c.name;
        EXPECT_EQ(c.expected.size(), c.length) << c.name;
    }
}

TEST(EncodeAllColours, GivesOnePacketOfTheWholeMap) {
    std::mt19937 random(5);
    for (int trial = 0; trial < 3; ++trial) {
        Bytes map(768);
        for (uint8_t& b : map) b = static_cast<uint8_t>(trial == 0 ? 0 : random() % 64);
        Bytes out(800, 0xEE);
        uint8_t* end = encode_all_colours(out.data(), map.data());
        ASSERT_EQ(end - out.data(), 772);
        out.resize(772);
        EXPECT_EQ(out, (Bytes{1, 0, 0, 0} + map));
    }
}

// The delta as its rules read: one packet for each stretch of changed entries.
Bytes reference_delta(const Bytes& previous, const Bytes& current) {
    auto changed = [&](size_t entry) {
        return !std::equal(previous.begin() + static_cast<long>(3 * entry), previous.begin() + static_cast<long>(3 * entry + 3),
                           current.begin() + static_cast<long>(3 * entry));
    };
    Bytes packets;
    uint16_t count = 0;
    size_t after_packet = 0;
    for (size_t entry = 0; entry < 256;) {
        if (!changed(entry)) {
            ++entry;
            continue;
        }
        size_t end = entry + 1;
        while (end < 256 && changed(end)) ++end;
        // The skip is at most 255 and fits its byte, while a stretch of all 256 entries becomes 0
        // in the cast, as the format has it for a whole map.
        packets = packets + Bytes{static_cast<uint8_t>(entry - after_packet), static_cast<uint8_t>(end - entry)} +
                  Bytes(current.begin() + static_cast<long>(3 * entry), current.begin() + static_cast<long>(3 * end));
        ++count;
        entry = after_packet = end;
    }
    // Matches what encode_delta returns for equal maps: two counted bytes that still hold the
    // fill.
    if (count == 0) return Bytes{0xEE, 0xEE};
    return with_pad(le16(count) + packets);
}

TEST(EncodeColourDelta, AgreesWithTheRulesOnVariedMaps) {
    std::mt19937 random(41);
    for (int trial = 0; trial < 2000; ++trial) {
        Maps maps;
        for (uint8_t& level : maps.previous) level = static_cast<uint8_t>(random() % 64);
        // The copy made by the constructor is out of date once previous has new levels.
        maps.current = maps.previous;
        const size_t one_in = 1 + random() % 12;
        for (size_t entry = 0; entry < 256; ++entry) {
            if (random() % one_in != 0) continue;
            if (trial % 3 == 0) {
                // Flipping the lowest bit is sure to change the entry, while the other branch may
                // flip none of its bytes and leave it unchanged.
                maps.current[3 * entry + random() % 3] ^= 1;
            } else {
                for (size_t c = 0; c < 3; ++c) maps.current[3 * entry + c] ^= static_cast<uint8_t>(random() % 2);
            }
        }
        ASSERT_EQ(encode_delta(maps).data, reference_delta(maps.previous, maps.current)) << "trial " << trial;
    }
}

}  // namespace
