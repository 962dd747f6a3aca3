#include "analysis/analysis.h"
#include "capture/sources/steppedsource.h"
#include "capture/wavein/captureformat.h"
#include "monitor/form1.h"
#include "rhythm/rhythmbeat.h"
#include "testwavein.h"
#include "window/numbertext.h"

#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>

// The demo heart through the analysis for many hours at a graph time of 20 s: the
// device's 32-bit byte count passes 2^31 and wraps at 2^32 while the sweep, the read-out,
// the rates and the memory carry on as in the first minutes.
//
// The plain build runs 14 hours, which cross both by themselves (2^31 bytes after
// 6 h 46 min, 2^32 after 13 h 32 min). Under a sanitizer a run takes several times as long:
// there it lasts 3 hours, and the count is moved on twice so that it crosses both
// boundaries all the same.
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
constexpr int kHours = 3;
#else
constexpr bool kSanitized = false;
constexpr int kHours = 14;
#endif

constexpr std::int64_t kHourMs = 3600 * 1000;
constexpr std::int64_t kTickMs = 50;
constexpr std::int64_t kSweepMs = 20000;
constexpr std::uint64_t kLength = 20 * capture::kBytesPerSecond; // bytes of a 20 s capture
constexpr double kBpm = 72;
// 10 ms a column, close to the 11 ms of the window's first 532 columns at the default 6 s.
// With 532 columns at 20 s a column averages the QRS down to the height of the T wave, and
// the automatic level then also fires on T waves: a matter of the graph's resolution, not
// of long runs.
constexpr int kWidth = 2000;
constexpr std::uint64_t kTwoTo31 = std::uint64_t(1) << 31;
constexpr std::uint64_t kTwoTo32 = std::uint64_t(1) << 32;

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when it cannot be read.
long statusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field + ":"))
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Watches every refresh of a run: the read-out must be the byte count the clock implies
// (the run delivers floor(t x 44.1) samples by t ms and, as each sweep fills the buffer on
// a refresh, drops none), modulo the capture length, and the sweep's cursor the column of
// that offset. Failures are counted; the first is kept for the message.
class RunWatch {
public:
    void beforeEvent(monitor::Form1& form, std::int64_t ms)
    {
        if (ms == lastMs)
            return; // the watchdog at the same time as a refresh: nothing new to see
        lastMs = ms;
        const std::int64_t tick = ms - kTickMs; // the refresh that ran last
        if (tick > 0)
            checkRefresh(form, tick);
        moveCountOn(form, tick);
        if (peakAfterOneHourKb < 0 && tick >= kHourMs)
            peakAfterOneHourKb = statusKb("VmHWM");
    }

    std::int64_t refreshes = 0;
    std::int64_t sweepStarts = 0;
    std::int64_t failures = 0;
    std::string firstFailure;
    std::uint64_t lastBytes = 0; // the count at the last refresh, as 64 bits
    bool passedTwoTo31 = false;
    bool passedTwoTo32 = false;
    long peakAfterOneHourKb = -1;

private:
    void fail(std::int64_t tick, const std::string& what)
    {
        if (failures++ == 0)
            firstFailure = "at " + std::to_string(tick) + " ms: " + what;
    }

    void checkRefresh(monitor::Form1& form, std::int64_t tick)
    {
        ++refreshes;
        const std::uint64_t bytes = moved + 2 * capture::SteppedSource::samplesByMs(tick);
        passedTwoTo31 = passedTwoTo31 || bytes >= kTwoTo31;
        passedTwoTo32 = passedTwoTo32 || bytes >= kTwoTo32;
        lastBytes = bytes;
        const std::uint64_t offset = bytes % kLength;

        bool isNumber = false;
        const qlonglong shown = form.Text1.text().toLongLong(&isNumber);
        if (!isNumber || shown < 0 || std::uint64_t(shown) >= kLength)
            return fail(tick,
                        "read-out '" + form.Text1.text().toStdString() + "' outside the buffer");
        if (std::uint64_t(shown) != offset)
            return fail(tick, "read-out " + std::to_string(shown) + ", the count gives " +
                                  std::to_string(offset));
        const auto column = std::int32_t(std::floor(double(offset) / double(kLength) * kWidth));
        if (form.state.sweepTo != column)
            return fail(tick, "cursor at column " + std::to_string(form.state.sweepTo) + ", not " +
                                  std::to_string(column));
        if (tick % kSweepMs == 0) {
            // The buffer filled on this refresh and went back to the device: the next
            // sweep starts at column 0.
            if (column != 0 || readFlags(form.state.waveHdr) != (WHDR_PREPARED | WHDR_INQUEUE))
                return fail(tick, "the sweep did not start again at column 0");
            ++sweepStarts;
        }
    }

    // Under a sanitizer: 10 minutes in, the count jumps to 10 minutes before 2^31; at 1 h 30
    // min, to 10 minutes before 2^32. Each jump is a whole number of capture lengths, so the
    // offset in the buffer, and with it the sweep, goes on unchanged.
    void moveCountOn(monitor::Form1& form, std::int64_t tick)
    {
        if (!kSanitized)
            return;
        const std::int64_t at[] = {10 * 60 * 1000, 90 * 60 * 1000};
        const std::uint64_t boundary[] = {kTwoTo31, kTwoTo32};
        for (int i = 0; i < 2; ++i) {
            if (jumps > i || tick < at[i])
                continue;
            const std::uint64_t now = moved + 2 * capture::SteppedSource::samplesByMs(tick);
            const std::uint64_t target = boundary[i] - 600 * capture::kBytesPerSecond;
            const std::uint64_t jump = (target - now) / kLength * kLength;
            ASSERT_EQ(capture::presetPositionForTest(form.state.hWaveIn, std::uint32_t(now + jump)),
                      MMSYSERR_NOERROR);
            moved += jump;
            ++jumps;
        }
    }

    std::int64_t lastMs = -1;
    std::uint64_t moved = 0; // bytes the count was moved on by
    int jumps = 0;
};

// Rates from the beat log: every beat's but those whose distance spans a sweep's hand-back
// (a beat at a lower column than the one before), and the first after the first sweep (in
// the first sweep AutoSet is still finding the level, and the first beat after it measures
// from column 0). An R wave on the edge of a sweep even counts twice: the refresh after
// the hand-back computes the old sweep's last columns, then column W, past the capture
// (the spare sample), which arms the detector again before the new sweep's column 0.
struct Rates {
    std::int64_t checked = 0;
    std::int64_t outOfRange = 0;
    std::string firstOutOfRange;
    std::int64_t sweeps = 0;
    std::int64_t noBeatsAfterTheFirst = 0;
};

Rates ratesOf(std::FILE* log)
{
    Rates r;
    std::rewind(log);
    char line[512];
    std::optional<std::int64_t> lastBeatMs;
    int lastColumn = 0;
    while (std::fgets(line, sizeof line, log)) {
        const QStringList f = QString::fromUtf8(line).trimmed().split(',');
        if (f.size() < 4 || f[0] == "time_ms")
            continue;
        const std::int64_t ms = f[0].toLongLong();
        if (f[1] == "sweep") {
            ++r.sweeps;
        } else if (f[1] == "no-beat" && lastBeatMs) {
            ++r.noBeatsAfterTheFirst;
        } else if (f[1] == "beat") {
            const int column = f[2].toInt();
            if (lastBeatMs && *lastBeatMs > kSweepMs && column > lastColumn) {
                ++r.checked;
                const double rate = window::textToNumber(f[3]).value_or(0);
                if (std::abs(rate - kBpm) > 2 && r.outOfRange++ == 0)
                    r.firstOutOfRange = f[3].toStdString() + " at " + std::to_string(ms) + " ms";
            }
            lastBeatMs = ms;
            lastColumn = column;
        }
    }
    return r;
}

} // namespace

TEST(LongRun, DemoHeartForHoursAtTwentySecondsAcrossTheByteCountsWrap)
{
    RunWatch watch;
    analysis::Settings settings;
    settings.file = "demo:72";
    settings.graphTime = "20";
    settings.graphWidth = kWidth;
    settings.seconds = kHours * 3600.0;
    settings.beforeEvent = [&watch](monitor::Form1& form, std::int64_t ms) {
        watch.beforeEvent(form, ms);
    };

    std::FILE* log = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    ASSERT_TRUE(log && errors);
    ASSERT_EQ(analysis::analyze(settings, log, errors), 0);
    const long peakAtTheEndKb = statusKb("VmHWM");

    // Every refresh, the whole way, across both boundaries.
    const std::int64_t runMs = kHours * kHourMs;
    EXPECT_EQ(watch.refreshes, runMs / kTickMs);
    EXPECT_TRUE(watch.passedTwoTo31);
    EXPECT_TRUE(watch.passedTwoTo32);
    EXPECT_GT(watch.lastBytes, kTwoTo32 + kLength);
    EXPECT_EQ(watch.failures, 0) << watch.firstFailure;
    EXPECT_EQ(watch.sweepStarts, runMs / kSweepMs);

    const Rates rates = ratesOf(log);
    EXPECT_EQ(rates.sweeps, runMs / kSweepMs);
    EXPECT_EQ(rates.outOfRange, 0) << "first: " << rates.firstOutOfRange;
    // Most beats count: 72 a minute, less those next to one of the 3 sweeps a minute.
    EXPECT_GT(rates.checked, std::int64_t(kHours * 60 * (kBpm - 4)));
    EXPECT_EQ(rates.noBeatsAfterTheFirst, 0);

    // Flat memory: the peak after the first hour is the peak of the whole run, but for the
    // beats the run keeps for its rhythm (a bounded history, a day's worth, filled as beats
    // come). A sanitizer's allocator keeps freed blocks in quarantine up to a cap of its
    // own, so there only the plain build's figure means anything.
    std::printf("long run of %d h: %lld refreshes, %lld sweeps, %lld rates checked; peak resident "
                "%ld kB after 1 h, %ld kB at the end (resident %ld kB)\n",
                kHours, static_cast<long long>(watch.refreshes),
                static_cast<long long>(rates.sweeps), static_cast<long long>(rates.checked),
                watch.peakAfterOneHourKb, peakAtTheEndKb, statusKb("VmRSS"));
    ASSERT_GT(watch.peakAfterOneHourKb, 0);
    if (!kSanitized) {
        const long keptBeatsKb =
            long((kHours - 1) * 60 * (kBpm + 2) * sizeof(rhythm::RhythmBeat) / 1024);
        EXPECT_LT(peakAtTheEndKb - watch.peakAfterOneHourKb, 1024 + keptBeatsKb);
    }

    std::fclose(log);
    std::fclose(errors);
}
