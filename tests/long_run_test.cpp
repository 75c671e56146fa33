// Playback for a long time on the virtual clock: however many frames and files go by, the
// memory in use and the open descriptors end as they started.
#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fli/format.h"
#include "fli/play.h"
#include "pc/testing.h"
#include "files.h"
#include "fli_build.h"

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef UNDER_ADDRESS_SANITIZER
// The sanitizer's runtime has it with either compiler; only one of them ships its header.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr uint64_t PERIODS_PER_DAY = uint64_t{TICKS_PER_DAY} * 65536;
constexpr int FRAMES_PER_PASS = 10;  // frames 2 to 10 and the ring frame

// The sanitizer's allocator keeps its own books; the C library's are empty under it.
size_t memory_in_use() {
#ifdef UNDER_ADDRESS_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Each open descriptor and what it names.
std::map<int, std::string> open_descriptors() {
    std::map<int, std::string> open;
    DIR* listing = opendir("/proc/self/fd");
    while (const dirent* entry = readdir(listing)) {
        int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd == dirfd(listing)) continue;
        char target[4096] = {};
        ssize_t length = readlink(("/proc/self/fd/" + std::string(entry->d_name)).c_str(), target, sizeof target - 1);
        open[fd] = length > 0 ? std::string(target, static_cast<size_t>(length)) : "";
    }
    closedir(listing);
    return open;
}

// A frame of each kind, every one putting its mark into pixel 0: the whole picture as byte
// runs, then colour and line deltas, a clear and a raw copy; the ring frame marks 1.
std::vector<Bytes> animation() {
    Bytes runs;
    for (int row = 0; row < 200; ++row) runs = runs + Bytes{2, 1, static_cast<uint8_t>(row ? 0 : 1), 127, 7};
    Bytes raw(64000, 3);
    std::vector<Bytes> frames = {
        fli_frame({fli_chunk(FLI_CHUNK_COLOURS, whole_colour_map(Bytes(768, 21))), fli_chunk(FLI_CHUNK_BYTE_RUN, runs)})};
    for (uint8_t mark = 2; mark <= FRAMES_PER_PASS + 1; ++mark) {
        uint8_t shown = mark > FRAMES_PER_PASS ? 1 : mark;
        Bytes delta = le16(0) + le16(2) + Bytes{1, 0, 0xFF, shown, 1, 5, 0xF0, mark};
        Bytes colours = {1, 0, mark, 1, mark, 0, 63};
        std::vector<Bytes> chunks = {fli_chunk(FLI_CHUNK_COLOURS, colours)};
        if (mark == 4) chunks.push_back(fli_chunk(FLI_CHUNK_CLEAR, {}));
        if (mark == 6) {
            raw[0] = mark;
            chunks.push_back(fli_chunk(FLI_CHUNK_RAW_COPY, raw));
        } else {
            chunks.push_back(fli_chunk(FLI_CHUNK_LINE_DELTA, delta));
        }
        frames.push_back(fli_frame(chunks));
    }
    return frames;
}

// Counts the frames shown by watching `frames_shown` change: it is 16 bits wide and comes
// round again long before such a run ends. A file without counted frames never shows a
// second one, so the calls are limited too.
struct Watch {
    int64_t frames;
    int16_t last_shown;
    int16_t loops_done;
    int64_t stop_at;
    int64_t calls_left;
};
Watch watch;

int16_t until_enough_frames(int16_t frames_shown, int16_t, int16_t loops_done) {
    if (frames_shown != watch.last_shown) ++watch.frames;
    watch.last_shown = frames_shown;
    watch.loops_done = loops_done;
    return watch.frames < watch.stop_at && --watch.calls_left > 0 ? 1 : 0;
}

FliError play(const std::string& path, int64_t frames) {
    watch = Watch{0, 0, 0, frames, 4 * frames + 10};
    return fli_play(path.c_str(), -1, until_enough_frames);
}

class LongRun : public ::testing::Test {
protected:
    TempFolder folder;
    void SetUp() override {
        pc_reset();
        pc_set_clock_step(20000);  // each reading of the clock passes a frame's interval of 16,640 periods
    }
};

TEST_F(LongRun, AHundredThousandFramesEndWithTheMemoryAndDescriptorsTheyStartedWith) {
    std::string path = folder / "long.fli";
    write_file(path, fli_file(FRAMES_PER_PASS, animation()));
    ASSERT_EQ(play(path, 100), FLI_OK);  // anything made once for the first playback is made now
    auto descriptors = open_descriptors();
    size_t memory = memory_in_use();

    // The run goes past midnight, where the clock starts again from 0.
    pc_set_clock(PERIODS_PER_DAY - 1000000000);
    constexpr int64_t FRAMES = 100000;
    ASSERT_EQ(play(path, FRAMES), FLI_OK);
    EXPECT_EQ(watch.frames, FRAMES);
    EXPECT_LT(pc_clock() % PERIODS_PER_DAY, PERIODS_PER_DAY - 1000000000);
    // Frame 1, then passes of frames 2 to 10 and the ring frame: frame 100,000 is frame 10.
    EXPECT_EQ(watch.loops_done, (FRAMES - 1) / FRAMES_PER_PASS);
    EXPECT_EQ(pc_video_memory()[0], 10);

    EXPECT_EQ(memory_in_use(), memory);
    EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(LongRun, ThousandsOfPlaybacksThatEndOrFailKeepNothingOpen) {
    Bytes good = fli_file(FRAMES_PER_PASS, animation());
    Bytes damaged = good;
    damaged[128 + read_u32(&good[128]) + 4] = 0;  // the second frame's magic
    Bytes cut = good;
    cut.resize(cut.size() - 10);
    const std::vector<std::pair<const char*, Bytes>> files = {
        {"good.fli", good},
        {"damaged.fli", damaged},
        {"cut.fli", cut},
        {"not_an_fli.fli", fli_file(FRAMES_PER_PASS, animation(), 1, 0xAF13)},
        {"too_large.fli", fli_file(1, {with_size(fli_frame({}), 70000)})},
        {"no_frames.fli", fli_file(0, animation())},
    };
    for (const auto& [name, contents] : files) write_file(folder / name, contents);
    for (const auto& [name, contents] : files) play(folder / name, 3);
    auto descriptors = open_descriptors();
    size_t memory = memory_in_use();

    // DOS has 64 handles: one kept per playback would run out long before the end.
    for (int round = 0; round < 500; ++round)
        for (const auto& [name, contents] : files) play(folder / name, 2 * FRAMES_PER_PASS);
    EXPECT_EQ(play(folder / "good.fli", 2 * FRAMES_PER_PASS), FLI_OK);
    EXPECT_EQ(play(folder / "damaged.fli", 2 * FRAMES_PER_PASS), FLI_ERR_DAMAGED);
    EXPECT_EQ(play(folder / "cut.fli", 2 * FRAMES_PER_PASS), FLI_ERR_SHORT_FILE);
    EXPECT_EQ(play(folder / "not_an_fli.fli", 2 * FRAMES_PER_PASS), FLI_ERR_BAD_TYPE);
    EXPECT_EQ(play(folder / "too_large.fli", 2 * FRAMES_PER_PASS), FLI_ERR_NO_MEMORY);
    EXPECT_EQ(play(folder / "no_frames.fli", 2 * FRAMES_PER_PASS), FLI_OK);

    EXPECT_EQ(memory_in_use(), memory);
    EXPECT_EQ(open_descriptors(), descriptors);
}

}  // namespace
