// The QRS detector's cost per 44,100 Hz input sample (and per 300 Hz sample at its working
// rate), timed with Google Benchmark on a minute of made-up ECG (beats, wander, hum and a burst of
// noise), fed in capture-sized blocks. Goal: about 2-3 ns per sample in a Release build. The
// "ns_per_sample" counter (wall time, the detector's construction included) is the figure.

#include "detect/qrsdetector.h"
#include "syntheticecg.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <span>
#include <vector>

namespace {

const std::vector<std::int16_t>& minuteOfEcg()
{
    static const std::vector<std::int16_t> samples = [] {
        detect::test::EcgSettings s;
        s.seconds = 60;
        s.pattern = {{'N', 1.0}, {'N', 1.0}, {'V', 0.6}, {'N', 1.4}};
        s.wander = 0.1;
        s.hum50 = 0.05;
        s.bursts = {{30, 3, 0.1}};
        return detect::test::makeEcg(s).samples;
    }();
    return samples;
}

void detectBeats(benchmark::State& state)
{
    const std::vector<std::int16_t>& samples = minuteOfEcg();
    const auto block = std::size_t(state.range(0));
    std::size_t beats = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        detect::QrsDetector detector;
        for (std::size_t at = 0; at < samples.size(); at += block) {
            const std::size_t n = std::min(block, samples.size() - at);
            detector.process(std::span(samples).subspan(at, n),
                             [&](const detect::Beat&) { ++beats; });
        }
        benchmark::DoNotOptimize(beats);
    }
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - start;
    const double processed = double(state.iterations()) * double(samples.size());
    state.SetItemsProcessed(std::int64_t(processed));
    state.counters["ns_per_sample"] = elapsed.count() / processed;
}
// A capture block of about 10 ms, one of 4096, and sample by sample (the worst case).
BENCHMARK(detectBeats)->Arg(441)->Arg(4096)->Arg(1)->Unit(benchmark::kMillisecond);

// The same minute at the detector's working rate (each 147 input samples' mean, as a
// record's analysis feeds it), in blocks of a second: the windowless analysis's own cost,
// ns per 300 Hz sample.
void detectBeatsWorking(benchmark::State& state)
{
    static const std::vector<float> working = [] {
        const std::vector<std::int16_t>& samples = minuteOfEcg();
        constexpr std::size_t factor = 147;
        std::vector<float> out;
        for (std::size_t at = 0; at + factor <= samples.size(); at += factor) {
            double sum = 0;
            for (std::size_t k = 0; k < factor; ++k)
                sum += samples[at + k];
            out.push_back(float(sum / factor));
        }
        return out;
    }();
    std::size_t beats = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        detect::QrsDetector detector(360);
        detector.setAtrialMeasures(false); // as --summary runs it
        for (std::size_t at = 0; at < working.size(); at += 300) {
            const std::size_t n = std::min<std::size_t>(300, working.size() - at);
            detector.processWorking(std::span(working).subspan(at, n),
                                    [&](const detect::Beat&) { ++beats; });
        }
        detector.finish([&](const detect::Beat&) { ++beats; });
        benchmark::DoNotOptimize(beats);
    }
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - start;
    const double processed = double(state.iterations()) * double(working.size());
    state.SetItemsProcessed(std::int64_t(processed));
    state.counters["ns_per_sample"] = elapsed.count() / processed;
}
BENCHMARK(detectBeatsWorking)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
