// What an EDF+ recording costs its writer's thread per 44,100 Hz input sample: the
// decimation to 500 Hz (libsamplerate's sinc converter) and EDFlib's data records, timed
// with Google Benchmark on a minute of a made-up signal (a 1.2 Hz pulse, 50 Hz hum and a
// tone far above the band), written in capture-sized blocks into a file in the system's
// temporary folder. The "ns_per_sample" counter (wall time, the file's creation and
// closing included) is the figure; 22,676 ns per sample would be all of one core.

#include "capture/recording/recordingfile.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

namespace {

const std::vector<std::int16_t>& minuteOfSignal()
{
    static const std::vector<std::int16_t> samples = [] {
        std::vector<std::int16_t> s(std::size_t(60) * 44100);
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double t = double(i) / 44100;
            const double pulse = std::pow(std::sin(3.14159265358979 * 1.2 * t), 40);
            s[i] = std::int16_t(12000 * pulse + 800 * std::sin(2 * 3.14159265358979 * 50 * t) +
                                300 * std::sin(2 * 3.14159265358979 * 3000 * t));
        }
        return s;
    }();
    return samples;
}

void recordEdf(benchmark::State& state)
{
    const std::vector<std::int16_t>& samples = minuteOfSignal();
    const auto path = std::filesystem::temp_directory_path() / "heart-monitor-bench.edf";
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::filesystem::remove(path);
        auto file = capture::RecordingFile::create(path.string(), {});
        if (!file) {
            state.SkipWithError(file.error().reason.c_str());
            return;
        }
        for (std::size_t at = 0; at < samples.size(); at += 441)
            (*file)->write(samples.data() + at, std::min<std::size_t>(441, samples.size() - at));
        for (int beat = 0; beat < 72; ++beat)
            (*file)->annotate({beat / 1.2, "Beat 72.0"});
        if (const capture::Status closed = (*file)->close(); !closed) {
            state.SkipWithError(closed.error().reason.c_str());
            return;
        }
    }
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - start;
    std::filesystem::remove(path);
    const double processed = double(state.iterations()) * double(samples.size());
    state.SetItemsProcessed(std::int64_t(processed));
    state.counters["ns_per_sample"] = elapsed.count() / processed;
}
BENCHMARK(recordEdf)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
