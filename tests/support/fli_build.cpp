/*
 * Builds FLI and FLC records from the inside out: chunk data goes into chunks, chunks into frames,
 * and frames behind a 128-byte file header. Each builder returns new bytes and works out its size
 * field from what it was given, so records must be complete before they are wrapped. The small
 * word-delta pieces can be joined by hand for a special case, or come from flc_word_delta, which
 * compares two pictures. Arguments are not checked, which lets a test build records that break the
 * format.
 */
#include "fli_build.h"

#include <algorithm>

Bytes fli_chunk(uint16_t type, const Bytes& data) {
    // The pad byte counts in the size field: 3 bytes of data make a chunk of 6 + 3 + 1 = 10.
    Bytes pad(data.size() % 2, 0);
    return le32(static_cast<uint32_t>(FLI_CHUNK_HEADER_BYTES + data.size() + pad.size())) + le16(type) + data + pad;
}

Bytes fli_frame(const std::vector<Bytes>& chunks, uint16_t magic) {
    Bytes body;
    for (const Bytes& chunk : chunks) body = body + chunk;
    return le32(static_cast<uint32_t>(FLI_FRAME_HEADER_BYTES + body.size())) + le16(magic) +
           le16(static_cast<uint16_t>(chunks.size())) + Bytes(8, 0) + body;
}

Bytes fli_file(int16_t frame_count, const std::vector<Bytes>& frames, uint16_t speed, uint16_t magic) {
    // The size is 0 until the frames are in place, and with_size then fills it in. The fields take
    // 18 bytes, and 110 zeros bring the header to 128.
    Bytes file = le32(0) + le16(magic) + le16(static_cast<uint16_t>(frame_count)) + le16(FLI_WIDTH) +
                 le16(FLI_HEIGHT) + le16(8) + le16(3) + le16(speed) + Bytes(110, 0);
    for (const Bytes& frame : frames) file = file + frame;
    return with_size(file, static_cast<uint32_t>(file.size()));
}

// Works on its own copy and overwrites the first four bytes, so the record must hold at least that
// many.
Bytes with_size(Bytes record, uint32_t size) {
    Bytes field = le32(size);
    std::copy(field.begin(), field.end(), record.begin());
    return record;
}

// One packet that skips no entries; its count byte of 0 stands for 256, so `levels` should hold
// 768 bytes.
Bytes whole_colour_map(const Bytes& levels) { return le16(1) + Bytes{0, 0} + levels; }

Bytes dot_chunk(uint16_t row, uint8_t value) {
    // The words are the first line and a count of one line. Then come one packet, a skip of 0 and
    // the count 0xFF, which is -1: repeat the value once.
    return fli_chunk(FLI_CHUNK_LINE_DELTA, le16(row) + le16(1) + Bytes{1, 0, 0xFF, value});
}

namespace {
constexpr uint16_t FLC_ASPECT_AT = 38;
constexpr uint16_t FLC_FRAME_OFFSETS_AT = 80;
}  // namespace

Bytes flc_prefix(size_t bytes) {
    return fli_chunk(FLC_PREFIX_MAGIC, Bytes(bytes, 0x5A));
}

Bytes flc_file(int16_t frame_count, const std::vector<Bytes>& frames, const FlcLayout& layout) {
    Bytes header = le32(0) + le16(FLC_MAGIC) + le16(static_cast<uint16_t>(frame_count)) + le16(layout.width) +
                   le16(layout.height) + le16(8) + le16(3) + le32(layout.milliseconds) + Bytes(108, 0);
    write_u16(&header[FLC_ASPECT_AT], 1);
    write_u16(&header[FLC_ASPECT_AT + 2], 1);
    Bytes file = header + (layout.prefix ? flc_prefix(20) : Bytes{});
    if (layout.frame_offsets && !frames.empty()) {
        // Taken before any frame is added, when the file's size is where frame 1 will start. With
        // the prefix that is 128 + 26 = 154, and a first frame of 100 bytes puts the second offset
        // at 254.
        write_u32(&file[FLC_FRAME_OFFSETS_AT], static_cast<uint32_t>(file.size()));
        write_u32(&file[FLC_FRAME_OFFSETS_AT + 4], static_cast<uint32_t>(file.size() + frames[0].size()));
    }
    for (const Bytes& frame : frames) file = file + frame;
    return with_size(file, static_cast<uint32_t>(file.size()));
}

Bytes word_delta(uint16_t lines, const Bytes& words) { return le16(lines) + words; }
// The top two bits tell a line's words apart: both set for a skip, only the highest for a last
// pixel, neither for a packet count. Skipping 3 lines gives 0xFFFD.
Bytes skip_lines(uint16_t lines) { return le16(static_cast<uint16_t>(-lines)); }
Bytes last_pixel(uint8_t value) { return le16(static_cast<uint16_t>(0x8000 | value)); }
Bytes packet_count(uint16_t packets) { return le16(packets); }

// A positive count means that many pairs follow as they are. `pixels` needs an even length, and at
// most 127 pairs fit the signed byte.
Bytes literal_pairs(uint8_t skip, const Bytes& pixels) {
    return Bytes{skip, static_cast<uint8_t>(pixels.size() / 2)} + pixels;
}

// A negative count repeats one pair: 3 times is 0xFD, and 128 times, the most that fits, is 0x80.
Bytes repeated_pair(uint8_t skip, uint8_t times, uint8_t first, uint8_t second) {
    return Bytes{skip, static_cast<uint8_t>(-times), first, second};
}

// The signs are the reverse of the word delta's: here a positive count repeats and a negative one
// copies. A row of 9 9 9 9 5 becomes 2 packets, 04 09 and FF 05.
Bytes flc_byte_run(const Bytes& picture, uint16_t width, uint16_t height) {
    constexpr size_t MOST = 127;
    Bytes data;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = picture.data() + y * width;
        // An index rather than a pointer, because `data` is reallocated as the row's packets are
        // added.
        size_t count_at = data.size();
        data.push_back(0);
        for (size_t x = 0; x < width;) {
            size_t run = 1;
            while (x + run < width && run < MOST && row[x + run] == row[x]) ++run;
            if (run >= 3) {
                data = data + Bytes{static_cast<uint8_t>(run), row[x]};
                x += run;
            } else {
                // Copies pixels until three alike begin, the shortest run that gets a repeat
                // packet. The first pixel here never starts such a run, so at least one is taken.
                size_t start = x;
                while (x < width && x - start < MOST && !(x + 2 < width && row[x] == row[x + 1] && row[x] == row[x + 2])) ++x;
                data.push_back(static_cast<uint8_t>(-static_cast<int>(x - start)));
                data.insert(data.end(), row + start, row + x);
            }
            ++data[count_at];  // wraps past 255, as a reader does not rely on it
        }
    }
    return data;
}

namespace {
// The packets of one line's pairs from pair `from` on, `x` bytes into the line so far.
struct LinePackets {
    Bytes bytes;
    uint16_t count = 0;
};

LinePackets line_packets(const uint8_t* before, const uint8_t* after, size_t pairs) {
    constexpr size_t MOST_LITERAL = 127, MOST_REPEATED = 128, MOST_SKIP = 255;
    auto changed = [&](size_t p) { return before[2 * p] != after[2 * p] || before[2 * p + 1] != after[2 * p + 1]; };
    auto same_pair = [&](size_t p, size_t q) { return after[2 * p] == after[2 * q] && after[2 * p + 1] == after[2 * q + 1]; };
    LinePackets line;
    // Stays even, since packets cover whole pairs, so the largest skip in use is 254.
    size_t x = 0;  // the column the next packet's skip counts from
    for (size_t p = 0; p < pairs;) {
        if (!changed(p)) {
            ++p;
            continue;
        }
        // A gap longer than one skip byte holds is bridged by a pair that stays as it is.
        while (2 * p - x > MOST_SKIP) {
            // With x = 0 and the next change at pair 200, the gap is 400. The bridge is pair 126,
            // reached by a skip of 252; x becomes 254 and the remaining 146 fits in one byte.
            size_t bridge = x / 2 + MOST_SKIP / 2 - 1;
            line.bytes = line.bytes + literal_pairs(static_cast<uint8_t>(2 * bridge - x), Bytes(after + 2 * bridge, after + 2 * bridge + 2));
            ++line.count;
            x = 2 * bridge + 2;
        }
        uint8_t skip = static_cast<uint8_t>(2 * p - x);
        // Only the first pair has to be a changed one. Unchanged pairs equal to it join the
        // repeat, as writing them again does no harm.
        size_t times = 1;
        while (p + times < pairs && times < MOST_REPEATED && same_pair(p, p + times)) ++times;
        if (times >= 2) {
            line.bytes = line.bytes + repeated_pair(skip, static_cast<uint8_t>(times), after[2 * p], after[2 * p + 1]);
        } else {
            // Stops at an unchanged pair or at one equal to the pair before it. Changed pairs A B
            // C C C give a literal of A B C, then a repeat of C twice.
            times = 1;
            while (p + times < pairs && times < MOST_LITERAL && changed(p + times) && !same_pair(p + times, p + times - 1)) ++times;
            line.bytes = line.bytes + literal_pairs(skip, Bytes(after + 2 * p, after + 2 * (p + times)));
        }
        ++line.count;
        p += times;
        x = 2 * p;
    }
    return line;
}
}  // namespace

Bytes flc_word_delta(const Bytes& previous, const Bytes& current, uint16_t width, uint16_t height) {
    Bytes words;
    uint16_t lines = 0, skipped = 0;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* before = previous.data() + y * width;
        const uint8_t* after = current.data() + y * width;
        bool last_changed = width % 2 == 1 && before[width - 1] != after[width - 1];
        LinePackets line = line_packets(before, after, width / 2);
        // A line whose only change is its last odd pixel is still written, with a packet count of
        // 0 after that pixel's word.
        if (line.count == 0 && !last_changed) {
            ++skipped;
            continue;
        }
        // Skips are written only when a changed line follows, so unchanged lines at the bottom
        // leave no words. They do not count in `lines`: if only row 3 changed, the data is 1,
        // 0xFFFD, then that row's words.
        if (skipped > 0) words = words + skip_lines(skipped);
        skipped = 0;
        if (last_changed) words = words + last_pixel(after[width - 1]);
        words = words + packet_count(line.count) + line.bytes;
        ++lines;
    }
    return word_delta(lines, words);
}
