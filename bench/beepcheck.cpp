// Checks the beep of each beat as it reaches the sound server: reads raw 16-bit mono
// 44,100 Hz samples from standard input, as a low-latency recorder of the sink's monitor
// delivers them (pacat --record), finds the beep tones in them, and watches the beat log
// for its beat rows. Both are stamped on the steady clock in this process, so a tone's
// delay is the time from its row's appearance to the moment its first samples arrive.
// Measures for SECONDS after the log's first sweep row.
//
// A tone is told from the electrocardiogram in the same sink by its slope: the beep
// (880 Hz at half of full scale) changes by up to 2,054 between samples, the heart's
// signal by a few dozen. A click is a step steeper than the tone's own (a stream that
// starts or stops in the middle of a wave): more than 2,700 between two samples. A tone
// is whole when it lasts its 40 ms (30 to 45 ms between its first and last steep step).
//
// Usage: pacat --record ... | beepcheck BEATS.csv SECONDS
// Prints the beat rows, the tones and clicks found (when they came after the first sweep
// row), and the delays in ms (median, 95th
// percentile, largest) of the tones that follow a row within 300 ms.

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

constexpr int kToneStep = 300;       // a step at least this steep belongs to a tone
constexpr int kClickStep = 2700;     // and one steeper than this is a click
constexpr std::uint64_t kGap = 2205; // 50 ms without a tone's step end a tone
constexpr double kRate = 44100;
constexpr double kMatchMs = 300; // a tone belongs to the row before it within this
constexpr auto kNoSweep = std::chrono::seconds(60);

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Tone {
    Clock::time_point arrived; // when its first steep step reached us
    std::uint64_t first = 0;   // samples of its first and last steep step
    std::uint64_t last = 0;
};

// The tones and clicks in the stream, sample by sample.
class Tones {
public:
    // The samples of one read, which arrived at `at` (its last sample then, the others
    // one sample period apart before it).
    void scan(const std::int16_t* s, std::size_t n, Clock::time_point at)
    {
        for (std::size_t i = 0; i < n; ++i, ++position) {
            const int step = std::abs(int(s[i]) - previous);
            previous = s[i];
            if (position == 0 || step < kToneStep)
                continue;
            if (step > kClickStep && (clickTimes.empty() || position > lastClick + kGap)) {
                const auto before = std::chrono::duration<double>(double(n - 1 - i) / kRate);
                clickTimes.push_back(at - std::chrono::duration_cast<Clock::duration>(before));
                clickPositions.push_back(position);
                lastClick = position;
            }
            if (tones.empty() || position > tones.back().last + kGap) {
                const auto before = std::chrono::duration<double>(double(n - 1 - i) / kRate);
                tones.push_back(
                    {at - std::chrono::duration_cast<Clock::duration>(before), position, position});
            }
            tones.back().last = position;
        }
    }

    std::vector<Tone> tones;
    std::vector<Clock::time_point> clickTimes;
    std::vector<std::uint64_t> clickPositions; // samples, as the tones'

private:
    int previous = 0;
    std::uint64_t position = 0;
    std::uint64_t lastClick = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::atof(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: pacat --record ... | beepcheck BEATS.csv SECONDS\n");
        return 2;
    }
    sinkwatch::Watch watch;
    if (!watch.open(argv[1], "beepcheck"))
        return 1;
    const auto seconds = std::chrono::duration<double>(std::atof(argv[2]));

    const Clock::time_point origin = Clock::now();
    std::optional<Clock::time_point> started; // the first sweep row
    std::vector<Clock::time_point> rows;      // beat rows since then
    Tones found;

    for (;;) {
        const Clock::time_point now = Clock::now();
        // A last tone may still be on its way after the last row.
        if (started && now - *started > seconds + std::chrono::milliseconds(500))
            break;
        if (!started && now - origin > kNoSweep) {
            std::fprintf(stderr, "beepcheck: no sweep row within a minute\n");
            return 1;
        }
        Clock::time_point at;
        if (!watch.step(at, [&found](const std::int16_t* s, std::size_t n, Clock::time_point when) {
                found.scan(s, n, when);
            }))
            return 1;
        for (const std::string& row : watch.lines()) {
            if (!started) {
                if (row.find(",sweep,") != std::string::npos)
                    started = at;
            } else if (row.find(",beat,") != std::string::npos && at - *started <= seconds) {
                rows.push_back(at);
            }
        }
    }

    // Each row takes the first tone that begins after the previous row's and within
    // kMatchMs of it (it may begin before the row appears: the beep is asked for first).
    std::vector<double> delays;
    std::size_t whole = 0, measured = 0, next = 0;
    if (!started) {
        std::printf("no sweep row\n");
        return 1;
    }
    for (const Clock::time_point row : rows) {
        while (next < found.tones.size() && msBetween(row, found.tones[next].arrived) < -kMatchMs)
            ++next;
        if (next == found.tones.size() || msBetween(row, found.tones[next].arrived) > kMatchMs)
            continue;
        const Tone& tone = found.tones[next++];
        delays.push_back(msBetween(row, tone.arrived));
        const double ms = double(tone.last - tone.first) * 1000.0 / kRate;
        ++measured;
        if (ms >= 30 && ms <= 45)
            ++whole;
    }
    // Clicks within the measured time (the monitor may be ended after it, mid-tone).
    std::string clickList;
    int clicks = 0;
    for (std::size_t k = 0; k < found.clickTimes.size(); ++k) {
        const double s = msBetween(*started, found.clickTimes[k]) / 1000.0;
        if (s < 0 || s > seconds.count())
            continue;
        ++clicks;
        // Where it lies: how far into the tone it comes, or after which tone's end.
        const std::uint64_t p = found.clickPositions[k];
        double into = -1, after = -1;
        for (const Tone& tone : found.tones) {
            if (tone.first <= p && p <= tone.last + kGap)
                (p <= tone.last ? into : after) =
                    double(p - (p <= tone.last ? tone.first : tone.last)) * 1000.0 / kRate;
        }
        char at[96];
        if (into >= 0)
            std::snprintf(at, sizeof at, "%s%.2f s, %.1f ms into its tone",
                          clickList.empty() ? "" : "; ", s, into);
        else if (after >= 0)
            std::snprintf(at, sizeof at, "%s%.2f s, %.1f ms after a tone's end",
                          clickList.empty() ? "" : "; ", s, after);
        else
            std::snprintf(at, sizeof at, "%s%.2f s, away from any tone",
                          clickList.empty() ? "" : "; ", s);
        clickList += at;
    }
    std::printf("beat rows: %zu, rows with their tone: %zu, whole tones: %zu of %zu, "
                "clicks: %d%s%s%s\n",
                rows.size(), delays.size(), whole, measured, clicks, clicks ? " (at " : "",
                clickList.c_str(), clicks ? ")" : "");
    if (delays.empty()) {
        std::printf("no tones to measure\n");
        return 1;
    }
    std::printf("beep delay ms: median %.1f, 95th percentile %.1f, largest %.1f\n",
                sinkwatch::percentile(delays, 0.5), sinkwatch::percentile(delays, 0.95),
                *std::max_element(delays.begin(), delays.end()));
    return 0;
}
