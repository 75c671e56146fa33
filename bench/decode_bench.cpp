// Decoding speed of the frame kinds a player meets, onto a memory screen, with a plain memcpy
// of the picture for scale: the most a decoder of a whole picture could hope for. An FLI's
// pictures are 320x200; an FLC's here 640x480, on a screen beyond one 64 KB block.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "fli/decode.h"
#include "fli/decode_flc.h"
#include "fli/screen.h"
#include "fliwrite/line_delta.h"
#include "fliwrite/writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void add_chunk(Bytes& frame, uint16_t type, const Bytes& data) {
    uint32_t size = static_cast<uint32_t>(6 + data.size() + data.size() % 2);
    put16(frame, static_cast<uint16_t>(size));
    put16(frame, static_cast<uint16_t>(size >> 16));
    put16(frame, type);
    frame.insert(frame.end(), data.begin(), data.end());
    if (data.size() % 2) frame.push_back(0);
}

constexpr uint16_t FLC_WIDTH = 640, FLC_HEIGHT = 480;
constexpr uint32_t FLC_PICTURE_BYTES = uint32_t{FLC_WIDTH} * FLC_HEIGHT;

// A picture of flat spans of random lengths between stretches of noise, as drawn artwork
// with dithered areas gives.
Bytes artwork(uint32_t bytes = FLI_PICTURE_BYTES) {
    std::mt19937 random(7);
    Bytes picture;
    while (picture.size() < bytes) {
        if (random() % 3) {
            picture.insert(picture.end(), static_cast<size_t>(3 + random() % 60), static_cast<uint8_t>(random()));
        } else {
            for (auto n = static_cast<uint32_t>(1 + random() % 12); n > 0; --n) picture.push_back(static_cast<uint8_t>(random()));
        }
    }
    picture.resize(bytes);
    return picture;
}

// Runs of 3 or more become run packets, everything else literals.
Bytes byte_run_data(const Bytes& picture, size_t width = FLI_WIDTH, size_t height = FLI_HEIGHT) {
    Bytes data;
    for (size_t row = 0; row < height; ++row) {
        const uint8_t* p = picture.data() + row * width;
        size_t count_at = data.size();
        data.push_back(0);
        size_t x = 0;
        while (x < width) {
            size_t run = 1;
            while (x + run < width && run < 127 && p[x + run] == p[x]) ++run;
            if (run >= 3) {
                data.push_back(static_cast<uint8_t>(run));
                data.push_back(p[x]);
                x += run;
            } else {
                size_t start = x, length = 0;
                while (x < width && length < 127) {
                    if (x + 2 < width && p[x] == p[x + 1] && p[x] == p[x + 2]) break;
                    ++x;
                    ++length;
                }
                data.push_back(static_cast<uint8_t>(-static_cast<int>(length)));
                data.insert(data.end(), p + start, p + start + length);
            }
            ++data[count_at];
        }
    }
    return data;
}

// Rows `first` to `first + rows - 1`, each with `packets` packets alternating a literal of
// `width` pixels and a run of `width` pixels, `skip` pixels apart.
Bytes line_delta_data(uint16_t first, uint16_t rows, uint8_t packets, uint8_t skip, uint8_t width) {
    Bytes data;
    put16(data, first);
    put16(data, rows);
    for (uint16_t row = 0; row < rows; ++row) {
        data.push_back(packets);
        for (uint8_t i = 0; i < packets; ++i) {
            data.push_back(skip);
            if (i % 2 == 0) {
                data.push_back(width);
                for (uint8_t k = 0; k < width; ++k) data.push_back(static_cast<uint8_t>(row + k));
            } else {
                data.push_back(static_cast<uint8_t>(-width));
                data.push_back(static_cast<uint8_t>(row));
            }
        }
    }
    return data;
}

// `expected`, when given, is the picture the frame must give: a benchmark of a decoder that
// goes wrong measures nothing.
void run_decode(benchmark::State& state, uint16_t type, const Bytes& data, const Bytes& expected = {}) {
    Bytes frame;
    add_chunk(frame, type, data);
    FliFrameHeader header{};
    header.size = static_cast<uint32_t>(16 + frame.size());
    header.magic = FLI_FRAME_MAGIC;
    header.chunk_count = 1;
    Screen* screen = screen_alloc_full();
    for (auto _ : state) {
        decode_frame(screen, &header, frame.data(), 0);
        benchmark::DoNotOptimize(screen->pixels);
        benchmark::ClobberMemory();
    }
    if (!expected.empty() && std::memcmp(screen->pixels, expected.data(), FLI_PICTURE_BYTES) != 0) {
        state.SkipWithError("the frame decoded to the wrong picture");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.size()));
    state.counters["frame_bytes"] = static_cast<double>(frame.size());
    screen_free(screen);
}

void BM_DecodeByteRun(benchmark::State& state) {
    Bytes picture = artwork();
    run_decode(state, FLI_CHUNK_BYTE_RUN, byte_run_data(picture), picture);
}

void BM_DecodeRawCopy(benchmark::State& state) {
    Bytes picture = artwork();
    run_decode(state, FLI_CHUNK_RAW_COPY, picture, picture);
}

// A sprite of 32 by 24 pixels moving: a few packets on a few rows.
void BM_DecodeSmallLineDelta(benchmark::State& state) {
    run_decode(state, FLI_CHUNK_LINE_DELTA, line_delta_data(90, 24, 2, 144, 16));
}

// Every row changed in many short packets, the worst a written delta gets before a raw
// copy takes its place.
void BM_DecodeFullScreenLineDelta(benchmark::State& state) {
    run_decode(state, FLI_CHUNK_LINE_DELTA, line_delta_data(0, 200, 40, 2, 6));
}

// A picture changed everywhere, as the writer encodes it: the full-screen delta a file holds,
// its packets cut where the artwork's spans and noise give them.
void BM_DecodeWrittenFullScreenLineDelta(benchmark::State& state) {
    Bytes previous = artwork(), current = artwork();
    for (uint8_t& pixel : current) pixel = static_cast<uint8_t>(pixel + 1);
    Bytes area(FLI_FRAME_BUFFER_BYTES);
    const uint8_t* end = encode_line_delta(previous.data(), current.data(), area.data(), FLI_WIDTH, FLI_HEIGHT);
    if (end == nullptr) {
        state.SkipWithError("the change does not fit a line delta");
        return;
    }
    const Bytes data(area.cbegin(), area.cbegin() + (end - area.data()));
    run_decode(state, FLI_CHUNK_LINE_DELTA, data, current);  // every pixel is written
}

// A whole colour map: one packet of 256 entries.
void BM_DecodeColours(benchmark::State& state) {
    Bytes data{1, 0, 0, 0};
    for (int i = 0; i < FLI_COLOUR_MAP_BYTES; ++i) data.push_back(static_cast<uint8_t>(i % 64));
    run_decode(state, FLI_CHUNK_COLOURS, data);
}

// Lines `first` to `first + lines - 1` of a word delta, each with `packets` packets alternating
// `pairs` literal pairs and one pair repeated `pairs` times, `skip` pixels apart.
Bytes word_delta_data(uint16_t first, uint16_t lines, uint16_t packets, uint8_t skip, uint8_t pairs) {
    Bytes data;
    put16(data, lines);
    if (first > 0) put16(data, static_cast<uint16_t>(-first));
    for (uint16_t line = 0; line < lines; ++line) {
        put16(data, packets);
        for (uint16_t i = 0; i < packets; ++i) {
            data.push_back(skip);
            if (i % 2 == 0) {
                data.push_back(pairs);
                for (uint8_t k = 0; k < 2 * pairs; ++k) data.push_back(static_cast<uint8_t>(line + k));
            } else {
                data.push_back(static_cast<uint8_t>(-pairs));
                data.push_back(static_cast<uint8_t>(line));
                data.push_back(static_cast<uint8_t>(line + 1));
            }
        }
    }
    return data;
}

void run_flc_decode(benchmark::State& state, uint16_t type, const Bytes& data, const Bytes& expected = {}) {
    Bytes frame;
    add_chunk(frame, type, data);
    FliFrameHeader header{};
    header.size = static_cast<uint32_t>(16 + frame.size());
    header.magic = FLI_FRAME_MAGIC;
    header.chunk_count = 1;
    Screen* screen = screen_alloc(FLC_WIDTH, FLC_HEIGHT);
    if (screen == nullptr) {
        state.SkipWithError("no screen");
        return;
    }
    for (auto _ : state) {
        decode_flc_frame(screen, &header, frame.data(), static_cast<uint32_t>(frame.size()), 0);
        benchmark::DoNotOptimize(screen->pixels);
        benchmark::ClobberMemory();
    }
    if (!expected.empty() && std::memcmp(screen->pixels, expected.data(), FLC_PICTURE_BYTES) != 0) {
        state.SkipWithError("the frame decoded to the wrong picture");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.size()));
    state.counters["frame_bytes"] = static_cast<double>(frame.size());
    screen_free(screen);
}

void BM_DecodeFlcByteRun(benchmark::State& state) {
    Bytes picture = artwork(FLC_PICTURE_BYTES);
    run_flc_decode(state, FLI_CHUNK_BYTE_RUN, byte_run_data(picture, FLC_WIDTH, FLC_HEIGHT), picture);
}

void BM_DecodeFlcRawCopy(benchmark::State& state) {
    Bytes picture = artwork(FLC_PICTURE_BYTES);
    run_flc_decode(state, FLI_CHUNK_RAW_COPY, picture, picture);
}

// A sprite of 64 by 48 pixels moving: a few packets on a few lines.
void BM_DecodeFlcSmallWordDelta(benchmark::State& state) {
    run_flc_decode(state, FLC_CHUNK_WORD_DELTA, word_delta_data(200, 48, 2, 255, 16));
}

// Every line changed in many short packets, as the full-screen line delta of an FLI.
void BM_DecodeFlcFullScreenWordDelta(benchmark::State& state) {
    run_flc_decode(state, FLC_CHUNK_WORD_DELTA, word_delta_data(0, FLC_HEIGHT, 80, 2, 3));
}

void run_memcpy(benchmark::State& state, size_t bytes) {
    Bytes source = artwork(static_cast<uint32_t>(bytes));
    Bytes destination(bytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Memcpy64000(benchmark::State& state) { run_memcpy(state, FLI_PICTURE_BYTES); }
void BM_Memcpy307200(benchmark::State& state) { run_memcpy(state, FLC_PICTURE_BYTES); }

// The converter's copy of the display into its memory screen, between the real blocks: the
// screen as the heap places it, and placed where a destination just past the source modulo a
// page would stall the C library's block move.
void BM_ScreenCopyFromTheDisplay(benchmark::State& state) {
    Screen* screen = screen_alloc_full();
    Screen placed = *screen;
    Bytes block(FLI_PICTURE_BYTES + 8192);
    if (state.range(0) >= 0) {
        uintptr_t display = reinterpret_cast<uintptr_t>(display_screen.pixels) % 4096;
        uintptr_t at = reinterpret_cast<uintptr_t>(block.data());
        placed.pixels = block.data() + (display + static_cast<uintptr_t>(state.range(0)) - at % 4096 + 4096) % 4096;
    }
    for (auto _ : state) {
        screen_copy(&display_screen, &placed);
        benchmark::DoNotOptimize(placed.pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FLI_PICTURE_BYTES);
    screen_free(screen);
}

BENCHMARK(BM_DecodeByteRun);
BENCHMARK(BM_DecodeRawCopy);
BENCHMARK(BM_DecodeSmallLineDelta);
BENCHMARK(BM_DecodeFullScreenLineDelta);
BENCHMARK(BM_DecodeWrittenFullScreenLineDelta);
BENCHMARK(BM_DecodeColours);
BENCHMARK(BM_Memcpy64000);
BENCHMARK(BM_DecodeFlcByteRun);
BENCHMARK(BM_DecodeFlcRawCopy);
BENCHMARK(BM_DecodeFlcSmallWordDelta);
BENCHMARK(BM_DecodeFlcFullScreenWordDelta);
BENCHMARK(BM_Memcpy307200);
BENCHMARK(BM_ScreenCopyFromTheDisplay)->Arg(-1)->Arg(16)->Arg(2048)->ArgName("distance");

}  // namespace

BENCHMARK_MAIN();
