// The encoders and frame assembly on typical and worst-case pictures, beside a plain compare
// of two pictures for scale; after the table, the encoders' times as multiples of it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fliwrite/byte_run.h"
#include "fliwrite/colours.h"
#include "fliwrite/line_delta.h"
#include "fliwrite/writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Pictures {
    Bytes typical = Bytes(64000);       // flat areas of a few colours, as drawn pictures have
    Bytes small_change;                 // the typical one with a few small areas changed
    Bytes full_change;                  // the typical one with every pixel changed
    Bytes noise = Bytes(64000);
    Bytes other_noise = Bytes(64000);
    Bytes colours = Bytes(768);
    Bytes one_colour_changed;
    Bytes all_colours_changed;

    // The generator has a fixed seed, so one build makes the same pictures on each run and its
    // timings can be compared. Each draw moves the sequence on, so a draw added or removed here
    // changes all the pictures filled after it.
    Pictures() {
        std::mt19937 random(1);
        for (size_t at = 0; at < 64000;) {
            // About one stretch in eight is 1 to 4 pixels long and the others 1 to 120. The
            // minimum cuts the last one so that it ends exactly at 64000. Stretches take no notice
            // of row ends, so one may run on into the next row.
            size_t length = std::min<size_t>(1 + random() % (random() % 8 == 0 ? 4 : 120), 64000 - at);
            std::fill_n(typical.begin() + static_cast<long>(at), length, static_cast<uint8_t>(random() % 16));
            at += length;
        }
        small_change = typical;
        for (int i = 0; i < 8; ++i) {
            size_t x = random() % 300, y = random() % 180;
            // With x at most 299 and y at most 179, a square of 20 by 20 ends by column 318 and
            // row 198. Colour 99 lies outside the 0 to 15 of the typical picture, so each pixel
            // covered really differs.
            for (size_t row = y; row < y + 20; ++row) std::fill_n(small_change.begin() + static_cast<long>(320 * row + x), 20, 99);
        }
        full_change = typical;
        // Adding one changes every byte but keeps the stretches where they were, so this picture
        // is as flat as the typical one, in colours 1 to 16.
        for (uint8_t& b : full_change) ++b;
        for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
        for (uint8_t& b : other_noise) b = static_cast<uint8_t>(random());
        for (uint8_t& b : colours) b = static_cast<uint8_t>(random() % 64);
        one_colour_changed = colours;
        // Byte 300 is the first component of entry 100, at three bytes an entry. Flipping the
        // lowest bit is sure to change it and keeps it within 0 to 63.
        one_colour_changed[300] ^= 1;
        all_colours_changed = colours;
        for (uint8_t& b : all_colours_changed) b ^= 1;
    }
};

// Built on the first call and shared from then on. It is const because a benchmark that altered a
// picture would change what the later ones measure.
const Pictures& pictures() {
    static const Pictures p;
    return p;
}

// The encoders all write here, each over the last one's output, so nothing in it may be relied on
// from one call to the next.
Bytes& out() {
    static Bytes area(FLI_FRAME_BUFFER_BYTES);
    return area;
}

// The fastest repetition, besides the mean and median: on a shared machine the least disturbed.
double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

void memcmp_64000(benchmark::State& state) {
    // The copy has equal contents at another address, so the compare has to go through all 64000
    // bytes. A difference would let it stop early and spoil the scale.
    Bytes a = pictures().typical, b = a;
    for (auto _ : state) {
        int result = std::memcmp(a.data(), b.data(), a.size());
        benchmark::DoNotOptimize(result);
        // Tells the compiler that memory may have been written, so that it does not reuse the
        // first compare's result for the later rounds.
        benchmark::ClobberMemory();
    }
}
// The name "min" must match the aggregate name that ReportRuns looks for.
BENCHMARK(memcmp_64000)->ComputeStatistics("min", fastest);

void byte_run(benchmark::State& state, const Bytes* picture) {
    for (auto _ : state) benchmark::DoNotOptimize(encode_byte_run(picture->data(), out().data(), 320, 200));
}
BENCHMARK_CAPTURE(byte_run, typical, &pictures().typical)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(byte_run, noise, &pictures().noise)->ComputeStatistics("min", fastest);

void line_delta(benchmark::State& state, const Bytes* previous, const Bytes* current) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(encode_line_delta(previous->data(), current->data(), out().data(), 320, 200));
    }
}
BENCHMARK_CAPTURE(line_delta, unchanged, &pictures().typical, &pictures().typical)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(line_delta, small_change, &pictures().typical, &pictures().small_change)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(line_delta, full_change, &pictures().typical, &pictures().full_change)->ComputeStatistics("min", fastest);
// Two independent noise pictures agree in only about one byte in 256, by chance.
BENCHMARK_CAPTURE(line_delta, noise, &pictures().noise, &pictures().other_noise)->ComputeStatistics("min", fastest);

void colour_delta(benchmark::State& state, const Bytes* current) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(encode_colour_delta(pictures().colours.data(), current->data(), out().data(), 256));
    }
}
BENCHMARK_CAPTURE(colour_delta, unchanged, &pictures().colours);
BENCHMARK_CAPTURE(colour_delta, one_entry, &pictures().one_colour_changed);
BENCHMARK_CAPTURE(colour_delta, every_entry, &pictures().all_colours_changed);

void all_colours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(encode_all_colours(out().data(), pictures().colours.data()));
}
BENCHMARK(all_colours);

// The colour maps passed differ in one entry whatever the pictures are, so a colour change goes
// with each frame assembled.
void assemble(benchmark::State& state, const Bytes* previous, const Bytes* current, uint16_t kind) {
    const Pictures& p = pictures();
    for (auto _ : state) {
        benchmark::DoNotOptimize(fli_assemble_frame(out().data(), previous->data(), p.colours.data(), current->data(),
                                                    p.one_colour_changed.data(), kind));
    }
}
BENCHMARK_CAPTURE(assemble, byte_run_typical, &pictures().typical, &pictures().typical, FLI_CHUNK_BYTE_RUN);
BENCHMARK_CAPTURE(assemble, byte_run_noise, &pictures().typical, &pictures().noise, FLI_CHUNK_BYTE_RUN);
BENCHMARK_CAPTURE(assemble, line_delta_small_change, &pictures().typical, &pictures().small_change, FLI_CHUNK_LINE_DELTA);
BENCHMARK_CAPTURE(assemble, line_delta_full_change, &pictures().typical, &pictures().full_change, FLI_CHUNK_LINE_DELTA);
BENCHMARK_CAPTURE(assemble, line_delta_noise, &pictures().noise, &pictures().other_noise, FLI_CHUNK_LINE_DELTA);

// Prints the table as usual, then each encoder's time as a multiple of memcmp_64000, both from
// their fastest repetitions: the machine is shared and its speed drifts, and the ratio of two
// such times drifts far less than the times themselves. Run with --benchmark_repetitions=10
// (and --benchmark_enable_random_interleaving=true) to steady it.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_None) {}

    // Gathers the smallest time for each benchmark, then hands the runs to the base class, which
    // prints the table.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Mean, median and deviation are left out. The "min" aggregate is taken besides the
            // single repetitions because it still arrives when the library is told to report
            // aggregates only.
            if (run.error_occurred || !(run.run_type == Run::RT_Iteration || run.aggregate_name == "min")) continue;
            // The run name carries no aggregate suffix, so repetitions and their "min" share one
            // key. Times of 5.0, 4.2 and 4.6 leave 4.2.
            auto [place, added] = fastest_.try_emplace(run.run_name.str(), run.GetAdjustedRealTime());
            if (!added) place->second = std::min(place->second, run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        auto scale = fastest_.find("memcmp_64000");
        // A filter may have left the plain compare out, and then there is nothing to divide by.
        if (scale == fastest_.end()) return;
        std::string lines = "\nMultiples of memcmp_64000 (fastest repetitions):\n";
        for (const auto& [name, time] : fastest_) {
            // Searching backwards from position 0 can match only at the start, so
            // "line_delta/noise" passes and "assemble/line_delta_noise" does not.
            if (name.rfind("byte_run/", 0) != 0 && name.rfind("line_delta/", 0) != 0) continue;
            char line[96];
            std::snprintf(line, sizeof line, "  %-26s %5.1f\n", name.c_str(), time / scale->second);
            lines += line;
        }
        GetOutputStream() << lines;
    }

private:
    std::map<std::string, double> fastest_;
};

}  // namespace

int main(int argc, char** argv) {
    // Takes the library's own options out of argv, so whatever is left for the next check is
    // unknown and ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
