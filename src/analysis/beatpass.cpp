#include "analysis/beatpass.h"

#include "capture/core/sampleformat.h"
#include "capture/inputs/fileinput.h"
#include "capture/records/channelchoice.h"
#include "capture/records/recordreader.h"
#include "detect/averagedrate.h"
#include "detect/qrsdetector.h"
#include "monitor/heartrate.h"
#include "window/numbertext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>

namespace analysis {

namespace {

// A channel this fast is sound, and goes through the detector as live.
constexpr double kSoundRate = 7350;

// Samples read and fed at a time: at 300 Hz, 13.6 s of the record.
constexpr std::size_t kBlock = 4096;

// How long after its R peak a beat is settled at the latest, in 44,100 Hz samples (300 ms).
constexpr std::uint64_t kSettled = capture::kSamplesPerSecond * 3 / 10;

// The window's refresh, ms.
constexpr std::int64_t kRefreshMs = 50;

// The run's last event: the last refresh at or before the end of a stream of `end` samples.
std::int64_t lastRefreshMs(std::uint64_t end)
{
    return std::int64_t(end * 10 / 441) / kRefreshMs * kRefreshMs;
}

// The refresh that shows a beat with its R peak at `peak`, in a stream of `end` samples.
std::int64_t shownAtMs(std::uint64_t peak, std::uint64_t end)
{
    // The first ms at whose event the device has had `samples` (floor(ms x 44.1)).
    const auto msOf = [](std::uint64_t samples) {
        return std::int64_t((samples * 10 + 440) / 441);
    };
    const std::uint64_t settled = std::min(peak + kSettled, end);
    return (msOf(settled) + kRefreshMs - 1) / kRefreshMs * kRefreshMs;
}

} // namespace

std::size_t beatsShown(const BeatPass& pass)
{
    const std::uint64_t end = pass.soundSamples();
    const std::int64_t endMs = lastRefreshMs(end);
    std::size_t shown = 0;
    while (shown < pass.peaks.size() && shownAtMs(pass.peaks[shown].peakSample, end) <= endMs)
        ++shown;
    return shown;
}

std::uint64_t BeatPass::soundSamples() const
{
    if (!workingRate)
        return values;
    return std::uint64_t(std::llround(double(values) * capture::kSamplesPerSecond / rate));
}

capture::Result<BeatPass> findBeats(const std::string& file, const std::string& channel,
                                    const capture::RecordOptions& records,
                                    const std::function<void(const std::string&)>& warning,
                                    bool recordsOnly, bool atria)
{
    auto record = capture::openInputRecord(file, records);
    if (!record)
        return record.error();
    const auto chosen = capture::chooseChannel(**record, channel);
    if (!chosen)
        return chosen.error();
    BeatPass pass;
    pass.rate = (*record)->channels()[std::size_t(*chosen - 1)].rate;
    // The channel's own rate says whether a pacing spike can show in it.
    detect::QrsDetector detector(pass.rate);
    detector.setAtrialMeasures(atria);
    const auto keep = [&pass](const detect::Beat& beat) { pass.peaks.push_back(beat); };
    if (pass.rate >= kSoundRate && recordsOnly)
        return pass;
    if (pass.rate >= kSoundRate) {
        auto reader = capture::openFileInput(file, channel, warning, records);
        if (!reader)
            return reader.error();
        std::array<std::int16_t, kBlock> block;
        while (const std::size_t n = (*reader)->read(block.data(), block.size()))
            detector.process({block.data(), n}, keep);
        pass.end = (*reader)->endStatus();
        pass.values = detector.samplesFed();
        pass.rate = capture::kSamplesPerSecond;
    } else {
        auto reader = capture::RecordReader::openAt(std::move(record).value(), channel,
                                                    detect::QrsDetector::kWorkingRate, warning);
        if (!reader)
            return reader.error();
        pass.workingRate = true;
        // The record's own values too, for the pacing spikes the resampling smooths away.
        (*reader)->setOwnRateObserver(
            [&detector](std::span<const float> values) { detector.processOwnRate(values); });
        std::array<float, kBlock> block;
        while (const std::size_t n = (*reader)->readValues(block.data(), block.size()))
            detector.processWorking({block.data(), n}, keep);
        pass.end = (*reader)->endStatus();
        pass.values = (*reader)->valuesRead();
    }
    detector.finish(keep);
    return pass;
}

std::size_t feedRhythm(const BeatPass& pass, monitor::RhythmFeed& rhythm)
{
    using monitor::MonitorEvent;
    const std::uint64_t end = pass.soundSamples();
    const std::int64_t endMs = lastRefreshMs(end);
    MonitorEvent started;
    started.kind = MonitorEvent::Kind::Started;
    rhythm.record(started, 0);

    std::size_t shown = 0;
    detect::AveragedRate averaged;
    QString rateText; // the rate box: what it showed last
    std::int64_t watchdogMs = monitor::kWatchdogMs;
    const auto noBeatsUntil = [&](std::int64_t ms) {
        for (; watchdogMs <= ms && watchdogMs <= endMs; watchdogMs += monitor::kWatchdogMs) {
            MonitorEvent e;
            e.kind = MonitorEvent::Kind::NoBeat;
            rateText = monitor::kNoBeatRate;
            e.heartRate = rateText;
            e.comment = monitor::kNoBeatComment;
            rhythm.record(e, watchdogMs);
        }
    };
    for (const detect::Beat& beat : pass.peaks) {
        const std::uint64_t peak = beat.peakSample;
        const std::int64_t shownMs = shownAtMs(peak, end);
        if (shownMs > endMs)
            break; // settled after the last refresh: the window would not show it either
        noBeatsUntil(shownMs - 1);
        const auto rate = averaged.addBeat(peak);
        if (rate)
            rateText = window::numberToText(monitor::shownRate(*rate));
        MonitorEvent e;
        e.kind = MonitorEvent::Kind::Beat;
        e.heartRate = rateText;
        e.rateMeasured = rate.has_value();
        e.beatClass = beat.type;
        e.pWave = beat.pWave;
        e.organisation = beat.organisation;
        e.signalMs = double(peak) * 1000.0 / double(capture::kSamplesPerSecond);
        ++shown;
        if (const auto shown = window::textToNumber(rateText))
            e.comment = monitor::verdictFor(*shown).comment;
        rhythm.record(e, shownMs);
        watchdogMs = shownMs + monitor::kWatchdogMs;
    }
    noBeatsUntil(endMs);
    MonitorEvent stopped;
    stopped.kind = MonitorEvent::Kind::Stopped;
    rhythm.record(stopped, endMs);
    return shown;
}

} // namespace analysis
