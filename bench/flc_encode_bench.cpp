// The FLC encoders and frame assembly on typical and worst-case pictures of an FLI's size and
// larger, beside a plain compare of two pictures for scale; bytes are the picture's, so that
// speeds compare across sizes and with the FLI encoders.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "fli/screen.h"
#include "fliwrite/byte_run.h"
#include "fliwrite/flc_byte_run.h"
#include "fliwrite/flc_frame.h"
#include "fliwrite/line_delta.h"
#include "fliwrite/word_delta.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Width and height must stay ahead of pixels, whose size is worked out from them as the members
// are initialised in order.
struct Picture {
    uint16_t width, height;
    Bytes pixels = Bytes(size_t{width} * height);
    Bytes colours = Bytes(768);

    // The encoders read the screen, and write nothing through it.
    Screen screen() const {
        // The result only points into this picture's vectors, so the picture must outlive it and
        // the vectors must not be resized meanwhile.
        return Screen{width, height, width, const_cast<uint8_t*>(pixels.data()), const_cast<uint8_t*>(colours.data()),
                      uint32_t{width} * height, nullptr};
    }
};

// The pictures of encode_bench, of any size: flat areas of a few colours, as drawn pictures
// have; that with a few small areas changed; with every pixel changed; noise. Besides them, the
// flat areas with many short stretches drawn over here and there, which give a delta of many
// packets between skips.
struct Pictures {
    // Declared first because the pictures below are initialised from them.
    uint16_t width, height;
    Picture typical{width, height}, small_change{width, height}, full_change{width, height}, noise{width, height},
        other_noise{width, height}, scattered_change{width, height};

    // Both sides must be greater than 20, since the squares below are placed by a remainder of the
    // side less 20.
    Pictures(uint16_t w, uint16_t h) : width(w), height(h) {
        std::mt19937 random(1);
        const size_t size = size_t{w} * h;
        for (size_t at = 0; at < size;) {
            size_t length = std::min<size_t>(1 + random() % (random() % 8 == 0 ? 4 : 120), size - at);
            std::fill_n(typical.pixels.begin() + static_cast<long>(at), length, static_cast<uint8_t>(random() % 16));
            at += length;
        }
        for (uint8_t& b : typical.colours) b = static_cast<uint8_t>(random());
        // Assigning the whole picture copies its colours too, so the changed versions share the
        // typical map. The two noise pictures keep a map of zeros: they agree with each other in
        // colours, but not with the typical one.
        small_change = typical;
        for (int i = 0; i < 8; ++i) {
            // At width 1280 x is at most 1259, so a square ends by column 1278. The eight squares
            // keep their size whatever the picture's: at most 3200 pixels, 5% of 320 by 200 but
            // about 0.24% of 1280 by 1024.
            size_t x = random() % (w - 20), y = random() % (h - 20);
            for (size_t row = y; row < y + 20; ++row) std::fill_n(small_change.pixels.begin() + static_cast<long>(w * row + x), 20, 99);
        }
        full_change = typical;
        for (uint8_t& b : full_change.pixels) ++b;
        for (uint8_t& b : noise.pixels) b = static_cast<uint8_t>(random());
        for (uint8_t& b : other_noise.pixels) b = static_cast<uint8_t>(random());
        scattered_change = typical;
        // Each round takes a stretch of 1 to 30 pixels, draws it one time in three, and then skips
        // 0 to 39 more. The colour comes from the same sixteen as the picture's, so a stretch can
        // land on its own colour and change nothing there.
        for (size_t at = 0; at < size;) {
            const size_t length = std::min<size_t>(1 + random() % 30, size - at);
            if (random() % 3 == 0) {
                const uint8_t colour = static_cast<uint8_t>(random() % 16);
                std::fill_n(scattered_change.pixels.begin() + static_cast<long>(at), length, colour);
            }
            at += length + random() % 40;
        }
    }
};

// Pictures of a size are made when first asked for and then kept. A std::map does not move its
// elements when others are added, so the references returned stay valid.
const Pictures& pictures(uint16_t width, uint16_t height) {
    static std::map<std::pair<uint16_t, uint16_t>, Pictures> made;
    auto found = made.find({width, height});
    if (found == made.end()) found = made.emplace(std::pair{width, height}, Pictures(width, height)).first;
    return found->second;
}

// The area only grows, to the largest size asked for so far. Growing may move it, which makes an
// earlier pointer invalid, so each benchmark asks once, before its timed loop, and the allocation
// is not timed either.
uint8_t* out(uint16_t width, uint16_t height) {
    static Bytes area;
    area.resize(std::max<size_t>(area.size(), flc_frame_buffer_bytes(width, height)));
    return area.data();
}

void count_bytes(benchmark::State& state, const Pictures& p) {
    // The cast comes first so that the whole product is worked out in 64 bits: 2000 rounds of 1280
    // by 1024 already make over 2.6 billion bytes. It is called after the loop, when the count of
    // iterations is final.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * p.width * p.height);
}

// Starts without an arrow because it is written after one. The library hands each pair back as
// range(0) and range(1), which sized turns into width and height.
#define SIZES Args({320, 200})->Args({640, 480})->Args({1280, 1024})

const Pictures& sized(const benchmark::State& state) {
    return pictures(static_cast<uint16_t>(state.range(0)), static_cast<uint16_t>(state.range(1)));
}

void memcmp_picture(benchmark::State& state) {
    const Pictures& p = sized(state);
    // Equal contents in separate memory make the compare run to the end of the picture.
    Bytes a = p.typical.pixels, b = a;
    for (auto _ : state) {
        int result = std::memcmp(a.data(), b.data(), a.size());
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    count_bytes(state, p);
}
BENCHMARK(memcmp_picture)->SIZES;

// The picture is chosen at compile time by a pointer to member, while its size comes from the
// benchmark's arguments at run time.
template <Picture Pictures::*Current>
void flc_byte_run(benchmark::State& state) {
    const Pictures& p = sized(state);
    uint8_t* area = out(p.width, p.height);
    const Screen current = (p.*Current).screen();
    for (auto _ : state) benchmark::DoNotOptimize(encode_flc_byte_run(&current, area, UINT32_MAX));
    count_bytes(state, p);
}
BENCHMARK(flc_byte_run<&Pictures::typical>)->Name("flc_byte_run/typical")->SIZES;
BENCHMARK(flc_byte_run<&Pictures::noise>)->Name("flc_byte_run/noise")->SIZES;

template <Picture Pictures::*Previous, Picture Pictures::*Current>
void word_delta(benchmark::State& state) {
    const Pictures& p = sized(state);
    uint8_t* area = out(p.width, p.height);
    // Both screens are made before the loop, so only the encoder is timed. For the unchanged case
    // they point at the same pixels.
    const Screen previous = (p.*Previous).screen(), current = (p.*Current).screen();
    for (auto _ : state) benchmark::DoNotOptimize(encode_word_delta(&previous, &current, area, UINT32_MAX));
    count_bytes(state, p);
}
BENCHMARK(word_delta<&Pictures::typical, &Pictures::typical>)->Name("word_delta/unchanged")->SIZES;
BENCHMARK(word_delta<&Pictures::typical, &Pictures::small_change>)->Name("word_delta/small_change")->SIZES;
BENCHMARK(word_delta<&Pictures::typical, &Pictures::full_change>)->Name("word_delta/full_change")->SIZES;
BENCHMARK(word_delta<&Pictures::noise, &Pictures::other_noise>)->Name("word_delta/noise")->SIZES;
BENCHMARK(word_delta<&Pictures::typical, &Pictures::scattered_change>)->Name("word_delta/scattered_change")->SIZES;

// The FLI encoders on the same pictures of an FLI's size, side by side with the FLC ones.
template <Picture Pictures::*Current>
void fli_byte_run(benchmark::State& state) {
    const Pictures& p = pictures(320, 200);
    uint8_t* area = out(320, 200);
    for (auto _ : state) benchmark::DoNotOptimize(encode_byte_run((p.*Current).pixels.data(), area, 320, 200));
    count_bytes(state, p);
}
// The size is written into the name by hand because no arguments are given here. The library
// appends it to the FLC names, so the rows read alike: "flc_byte_run/typical/320/200" beside this
// one.
BENCHMARK(fli_byte_run<&Pictures::typical>)->Name("fli_byte_run/typical/320/200");
BENCHMARK(fli_byte_run<&Pictures::noise>)->Name("fli_byte_run/noise/320/200");

template <Picture Pictures::*Previous, Picture Pictures::*Current>
void fli_line_delta(benchmark::State& state) {
    const Pictures& p = pictures(320, 200);
    uint8_t* area = out(320, 200);
    for (auto _ : state)
        benchmark::DoNotOptimize(encode_line_delta((p.*Previous).pixels.data(), (p.*Current).pixels.data(), area, 320, 200));
    count_bytes(state, p);
}
BENCHMARK(fli_line_delta<&Pictures::typical, &Pictures::typical>)->Name("fli_line_delta/unchanged/320/200");
BENCHMARK(fli_line_delta<&Pictures::typical, &Pictures::small_change>)->Name("fli_line_delta/small_change/320/200");
BENCHMARK(fli_line_delta<&Pictures::typical, &Pictures::full_change>)->Name("fli_line_delta/full_change/320/200");
BENCHMARK(fli_line_delta<&Pictures::noise, &Pictures::other_noise>)->Name("fli_line_delta/noise/320/200");
BENCHMARK(fli_line_delta<&Pictures::typical, &Pictures::scattered_change>)->Name("fli_line_delta/scattered_change/320/200");

// Colour maps come with the pictures, so they are equal on both sides except from typical to
// noise, where the map changes as well.
template <Picture Pictures::*Previous, Picture Pictures::*Current>
void assemble(benchmark::State& state, uint16_t kind) {
    const Pictures& p = sized(state);
    uint8_t* area = out(p.width, p.height);
    const Screen previous = (p.*Previous).screen(), current = (p.*Current).screen();
    for (auto _ : state) benchmark::DoNotOptimize(flc_assemble_frame(area, &previous, &current, kind));
    count_bytes(state, p);
}
// BENCHMARK registers a function that takes only the state, so these wrappers supply the kind: 15
// under the byte_run names, 7 under the delta ones.
void assemble_first(benchmark::State& state) { assemble<&Pictures::typical, &Pictures::typical>(state, 15); }
void assemble_first_noise(benchmark::State& state) { assemble<&Pictures::typical, &Pictures::noise>(state, 15); }
void assemble_small_change(benchmark::State& state) { assemble<&Pictures::typical, &Pictures::small_change>(state, 7); }
void assemble_full_change(benchmark::State& state) { assemble<&Pictures::typical, &Pictures::full_change>(state, 7); }
void assemble_noise(benchmark::State& state) { assemble<&Pictures::noise, &Pictures::other_noise>(state, 7); }
BENCHMARK(assemble_first)->Name("assemble/byte_run_typical")->SIZES;
BENCHMARK(assemble_first_noise)->Name("assemble/byte_run_noise")->SIZES;
BENCHMARK(assemble_small_change)->Name("assemble/delta_small_change")->SIZES;
BENCHMARK(assemble_full_change)->Name("assemble/delta_full_change")->SIZES;
BENCHMARK(assemble_noise)->Name("assemble/delta_noise")->SIZES;

}  // namespace

// Uses the library's own main and reporter, so sizes and encoders are compared by the bytes per
// second that count_bytes sets.
BENCHMARK_MAIN();
