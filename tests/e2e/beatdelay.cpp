// Measures how long after a beat's samples reach the sound server the monitor writes its
// beat row. Reads raw 16-bit mono 44,100 Hz samples from standard input, as a low-latency
// recorder of the null sink's monitor delivers them (pacat --record), and stamps each R
// wave with the moment its samples arrive; watches the beat log for new rows and stamps
// each with the moment it is written. Both stamps are on the steady clock, in this process.
// Measures for SECONDS after the log's first sweep row: before it the trigger level has
// not yet followed the signal.
//
// Usage: pacat --record ... | beatdelay BEATS.csv SECONDS [DELAYS.csv]
// Prints the count of beats played and rows matched, and the median, 95th percentile and
// largest delay in ms; DELAYS.csv gets one line per matched beat.

#include "sinkwatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using sinkwatch::Clock;

// An R wave rises through 20% of full scale (the demo signal's peaks at 75%); the
// detector re-arms below 10%, at least 0.2 s later.
constexpr int kRising = 6554;
constexpr int kRearm = 3277;
constexpr std::uint64_t kRefractory = 8820; // samples
// A row is the beat played before it only if it comes within this many ms.
constexpr double kMatchMs = 400;
constexpr auto kNoSweep = std::chrono::seconds(60);

double msSince(Clock::time_point origin, Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(t - origin).count();
}

class RWaves {
public:
    // Scans the next samples of the stream; returns how many R waves began among them.
    int scan(const std::int16_t* s, std::size_t n)
    {
        int found = 0;
        for (std::size_t i = 0; i < n; ++i, ++position) {
            if (armed && s[i] > kRising && position >= last + kRefractory) {
                armed = false;
                last = position;
                ++found;
            } else if (!armed && s[i] < kRearm) {
                armed = true;
            }
        }
        return found;
    }

private:
    bool armed = false;
    std::uint64_t position = 0;
    std::uint64_t last = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || std::atof(argv[2]) <= 0) {
        std::fprintf(stderr,
                     "usage: pacat --record ... | beatdelay BEATS.csv SECONDS [DELAYS.csv]\n");
        return 2;
    }
    sinkwatch::Watch watch;
    if (!watch.open(argv[1], "beatdelay"))
        return 1;
    const auto seconds = std::chrono::duration<double>(std::atof(argv[2]));
    std::FILE* delaysOut = argc == 4 ? std::fopen(argv[3], "w") : nullptr;

    const Clock::time_point origin = Clock::now();
    std::optional<Clock::time_point> started; // the first sweep row
    std::vector<Clock::time_point> played;    // R waves since then
    std::size_t used = 0;                     // played[0, used) have their row
    std::vector<double> delays;
    int unmatchedRows = 0;

    RWaves waves;

    for (;;) {
        const Clock::time_point now = Clock::now();
        if (started && now - *started > seconds)
            break;
        if (!started && now - origin > kNoSweep) {
            std::fprintf(stderr, "beatdelay: no sweep row within a minute\n");
            return 1;
        }
        Clock::time_point at;
        const bool going = watch.step(at, [&](const std::int16_t* s, std::size_t n, auto when) {
            const int found = waves.scan(s, n);
            if (started)
                played.insert(played.end(), std::size_t(found), when);
        });
        if (!going)
            return 1;
        for (const std::string& row : watch.lines()) {
            if (!started) {
                if (row.find(",sweep,") != std::string::npos)
                    started = at;
                continue;
            }
            if (row.find(",beat,") == std::string::npos)
                continue;
            // The latest R wave before the row, if it has no row yet and is recent.
            if (used < played.size() && msSince(played.back(), at) <= kMatchMs) {
                const double delay = msSince(played.back(), at);
                delays.push_back(delay);
                used = played.size();
                if (delaysOut)
                    std::fprintf(delaysOut, "%.3f,%.3f\n", msSince(origin, at), delay);
            } else {
                ++unmatchedRows;
            }
        }
    }
    if (delaysOut)
        std::fclose(delaysOut);

    std::printf("beats played: %zu, beat rows matched: %zu, rows without a played beat: %d\n",
                played.size(), delays.size(), unmatchedRows);
    if (delays.empty()) {
        std::printf("no beat rows to measure\n");
        return 1;
    }
    std::printf("delay ms: median %.1f, 95th percentile %.1f, largest %.1f\n",
                sinkwatch::percentile(delays, 0.5), sinkwatch::percentile(delays, 0.95),
                *std::max_element(delays.begin(), delays.end()));
    return 0;
}
