// The classes of made-up beats: each case's beats, once the detector and the template have
// learnt (the first 8 s are not judged), must carry the class their kind should get.

#include "detect/beatclassifier.h"
#include "detect/classrule.h"
#include "detect/qrsdetector.h"
#include "syntheticecg.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace detect::test {
namespace {

// The signal as a record of `rate` samples a second gives it: each sample taken from the
// 44,100 Hz signal, brought back to 44,100 Hz by straight lines between them.
std::vector<std::int16_t> asRecordedAt(const std::vector<std::int16_t>& x, double rate)
{
    std::vector<std::int16_t> out(x.size());
    const double step = 44100.0 / rate;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double at = double(i) / step;
        const auto k = std::size_t(at);
        const double f = at - double(k);
        const std::size_t a = std::min(x.size() - 1, std::size_t(std::llround(double(k) * step)));
        const std::size_t b =
            std::min(x.size() - 1, std::size_t(std::llround(double(k + 1) * step)));
        out[i] = std::int16_t(std::lrint((1 - f) * x[a] + f * x[b]));
    }
    return out;
}

struct Case {
    const char* name;
    std::vector<BeatSpec> pattern;
    double sourceRate;          // 44,100: the signal as made
    std::map<int, char> expect; // position in the pattern -> class
};

// The class of the last beat found within 20 ms of the 44,100 Hz sample `peak`; '-' if none.
char classNear(const std::vector<Beat>& beats, std::uint64_t peak)
{
    char found = '-';
    for (const Beat& b : beats)
        if ((b.peakSample > peak ? b.peakSample - peak : peak - b.peakSample) <= 882)
            found = b.type;
    return found;
}

TEST(BeatClassifierTest, MadeBeatsGetTheirClass)
{
    const Case cases[] = {
        {"wide early beat",
         {{'N', 1}, {'N', 1}, {'N', 1}, {'V', 0.7}, {'N', 1.3}},
         44100,
         {{0, 'N'}, {1, 'N'}, {2, 'N'}, {3, 'V'}, {4, 'N'}}},
        {"narrow early beat",
         {{'N', 1}, {'N', 1}, {'N', 1}, {'N', 0.7}, {'N', 1.3}},
         44100,
         {{0, 'N'}, {1, 'N'}, {2, 'N'}, {3, 'S'}}},
        // Unlike the dominant beat, early, neither wide nor tall: as sharp for its height and
        // of its polarity, and of a shape that comes on time too, a conducted beat whose
        // shape changed (Q, not V); of a shape that only ever comes early, an ectopic
        // focus's (V); with slopes gentle for its height, ventricular.
        {"narrow early beat of another shape, as sharp, the shape on time too",
         {{'N', 1}, {'N', 1}, {'N', 1}, {'A', 0.7, 0.8}, {'N', 1.3}, {'A', 1, 0.8}, {'N', 1}},
         44100,
         {{0, 'N'}, {1, 'N'}, {2, 'N'}, {3, 'Q'}, {4, 'N'}, {5, 'N'}, {6, 'N'}}},
        {"narrow early beat of another shape, as sharp, the shape only early",
         {{'N', 1}, {'N', 1}, {'N', 1}, {'A', 0.7, 0.8}, {'N', 1.3}},
         44100,
         {{0, 'N'}, {1, 'N'}, {2, 'N'}, {3, 'V'}, {4, 'N'}}},
        {"narrow early beat of another shape, gentle slopes",
         {{'N', 1}, {'N', 1}, {'N', 1}, {'D', 0.7, 0.7}, {'N', 1.3}},
         44100,
         {{0, 'N'}, {1, 'N'}, {2, 'N'}, {3, 'V'}, {4, 'N'}}},
        {"paced", {{'P', 1}}, 44100, {{0, '/'}}},
        // A 360 Hz record's spike, drawn between its samples, is a narrow jump at 44,100 Hz
        // too, and 360 Hz is fast enough to believe it (kSpikeRate), as in the record's
        // own samples below.
        {"paced, a 360 Hz record", {{'P', 1}}, 360, {{0, '/'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EcgSettings s;
        s.seconds = 40;
        s.pattern = c.pattern;
        const Ecg ecg = makeEcg(s);
        const std::vector<std::int16_t> samples =
            c.sourceRate < 44100 ? asRecordedAt(ecg.samples, c.sourceRate) : ecg.samples;
        QrsDetector detector(c.sourceRate);
        std::vector<Beat> beats;
        for (std::size_t at = 0; at < samples.size(); at += 4096)
            detector.process(
                std::span(samples).subspan(at, std::min<std::size_t>(4096, samples.size() - at)),
                [&](const Beat& b) { beats.push_back(b); });
        detector.finish([&](const Beat& b) { beats.push_back(b); });

        std::string wrong;
        int judged = 0;
        for (std::size_t k = 0; k < ecg.peaks.size(); ++k) {
            const std::uint64_t peak = ecg.peaks[k];
            if (double(peak) / 44100 < 8.0)
                continue;
            const auto kind = c.expect.find(int(k % c.pattern.size()));
            if (kind == c.expect.end())
                continue;
            const char found = classNear(beats, peak);
            ++judged;
            if (found != kind->second)
                wrong += std::to_string(double(peak) / 44100) + " s: " + found + " not " +
                         kind->second + "\n";
        }
        EXPECT_GT(judged, 20);
        EXPECT_EQ(wrong, "");
    }
}

// A record at `rate`: each of its samples the mean of the 44,100 Hz signal over its period,
// as an analogue recorder's band smears a pacemaker's pulse into one or two samples.
std::vector<float> meansAt(const std::vector<std::int16_t>& x, double rate)
{
    std::vector<float> out;
    const double step = 44100.0 / rate;
    for (std::size_t k = 0;; ++k) {
        const auto from = std::size_t(double(k) * step);
        const auto to = std::size_t(double(k + 1) * step);
        if (to > x.size())
            return out;
        double sum = 0;
        for (std::size_t i = from; i < to; ++i)
            sum += x[i];
        out.push_back(float(sum / double(to - from)));
    }
}

// What disturbs the record, 44,100 Hz samples about each R peak.
enum class Extra { None, Glitch, Step, SharpPeak };

struct RecordCase {
    const char* name;
    char kind;
    double rate;
    Extra extra;
    const char* allowed; // the classes the beats may get
    // How far the own values run ahead of the working values made from them (s): a
    // RecordReader's blocks and its resampler's put them up to 34 s ahead at 360 Hz.
    double ownAhead = 0;
};

// A record analysed as analysis::findBeats does it: its own samples to the classifier for
// the spikes, a second at a time, each before the 300 Hz values made from it.
TEST(BeatClassifierTest, RecordsOwnSamplesShowPacingSpikes)
{
    const RecordCase cases[] = {
        {"paced, 360 Hz", 'P', 360, Extra::None, "/"},
        {"paced, 360 Hz, own values 35 s ahead", 'P', 360, Extra::None, "/", 35},
        {"normal beats, 360 Hz", 'N', 360, Extra::None, "N"},
        // One sample's glitch, 400 ms after each beat: far from any QRS.
        {"a glitch between the beats", 'N', 360, Extra::Glitch, "N"},
        // A step of the baseline 80 ms before each R peak, up and down in turn: a jump
        // that does not come back is no spike.
        {"a step before each beat", 'N', 360, Extra::Step, "NSVQ"},
        // A 2 ms pulse on each (low) narrow R peak, eight times its height: as steep and as quick
        // to come back as a pacemaker's, but it is the whole beat, with no complex of its own
        // reaching beyond it (a sharp R wave, as in 222 and 114).
        {"a sharp peak on each beat", 'N', 360, Extra::SharpPeak, "NSVQ"},
        // At 250 Hz a spike cannot be believed: a paced beat is classed by its shape (here
        // every beat is paced, so theirs is the dominant shape: N) or, where a spike shows,
        // Q; never '/'.
        {"paced, 250 Hz", 'P', 250, Extra::None, "NVQ"},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        EcgSettings s;
        s.seconds = c.ownAhead > 0 ? 80 : 40;
        s.pattern = {{c.kind, 1}};
        if (c.extra == Extra::SharpPeak)
            s.amplitude = 0.1;
        Ecg ecg = makeEcg(s);
        const auto period = std::size_t(std::ceil(44100.0 / c.rate));
        for (std::size_t k = 0; k < ecg.peaks.size(); ++k) {
            const std::size_t peak = ecg.peaks[k];
            if (c.extra == Extra::Glitch && peak + 17640 + period < ecg.samples.size())
                for (std::size_t i = peak + 17640; i < peak + 17640 + period; ++i)
                    ecg.samples[i] = std::int16_t(ecg.samples[i] + 6000);
            if (c.extra == Extra::SharpPeak && peak + 88 < ecg.samples.size())
                for (std::size_t i = peak; i < peak + 88; ++i)
                    ecg.samples[i] = std::int16_t(ecg.samples[i] + 0.8 * 32767);
            if (c.extra == Extra::Step && peak > 3528)
                for (std::size_t i = peak - 3528; i < ecg.samples.size(); ++i)
                    ecg.samples[i] = std::int16_t(ecg.samples[i] + (k % 2 ? -3000 : 3000));
        }
        const std::vector<float> own = meansAt(ecg.samples, c.rate);
        const std::vector<float> working = meansAt(ecg.samples, 300);

        QrsDetector detector(c.rate);
        std::vector<Beat> beats;
        const auto keep = [&](const Beat& b) { beats.push_back(b); };
        const auto ownPerSecond = std::size_t(c.rate);
        for (std::size_t second = 0; second * 300 < working.size(); ++second) {
            // The own values up to `ownAhead` seconds past the end of this second's.
            const std::size_t from =
                second == 0 ? 0 : (second + std::size_t(c.ownAhead)) * ownPerSecond;
            const std::size_t to = (second + 1 + std::size_t(c.ownAhead)) * ownPerSecond;
            if (from < own.size())
                detector.processOwnRate(
                    std::span(own).subspan(from, std::min(to, own.size()) - from));
            detector.processWorking(
                std::span(working).subspan(
                    second * 300, std::min<std::size_t>(300, working.size() - second * 300)),
                keep);
        }
        detector.finish(keep);

        std::string wrong;
        int judged = 0;
        for (const std::uint64_t peak : ecg.peaks) {
            if (double(peak) / 44100 < 8.0 || double(peak) / 44100 > s.seconds - 1)
                continue;
            const char found = classNear(beats, peak);
            ++judged;
            if (std::string(c.allowed).find(found) == std::string::npos)
                wrong += std::to_string(double(peak) / 44100) + " s: " + found + "\n";
        }
        EXPECT_GT(judged, 20);
        EXPECT_EQ(wrong, "");
        for (const Beat& b : beats) {
            if (c.kind != 'P' || c.rate < 360) {
                EXPECT_NE(b.type, '/') << double(b.peakSample) / 44100 << " s";
            }
        }
    }
}

// What bench/classtune does with many rules: classifiers beside the detector's, reading its
// filters at each beat through the observer. With the default rule each gives the
// detector's class, in one step (its own copy of the record's own values) or in two (the
// spike from another classifier fed them); another rule's constants reach the decisions.
TEST(BeatClassifierTest, ClassifiersBesideTheDetectorGiveItsClasses)
{
    EcgSettings s;
    s.seconds = 40;
    s.pattern = {{'N', 1}, {'N', 1}, {'N', 1}, {'V', 0.7}, {'N', 1.3}, {'P', 1}};
    const Ecg ecg = makeEcg(s);
    const std::vector<float> own = meansAt(ecg.samples, 360);
    const std::vector<float> working = meansAt(ecg.samples, 300);

    QrsDetector detector(360);
    BeatClassifier oneStep(360), spikes(360), twoSteps(360);
    ClassRule allTooNear;
    allTooNear.tooNear = 2; // every beat sooner than twice the mean R-R interval: Q
    BeatClassifier other(360, allTooNear);
    std::string detectorTypes, oneStepTypes, twoStepTypes, otherTypes;
    detector.setClassifyObserver([&](const QrsFilter& filter, double position, std::uint64_t now,
                                     std::uint64_t peak, char type) {
        detectorTypes += type;
        oneStepTypes += oneStep.classify(filter, position, now, peak);
        const BeatClassifier::Spike spike = spikes.spikeAt(filter, position, now, peak);
        twoStepTypes += twoSteps.classify(filter, position, now, spike);
        otherTypes += other.classify(filter, position, now, spike);
    });
    std::size_t reported = 0;
    const auto keep = [&](const Beat&) { ++reported; };
    for (std::size_t second = 0; second * 300 < working.size(); ++second) {
        const auto ownValues = std::span(own).subspan(
            std::min(own.size(), second * 360),
            std::min<std::size_t>(360, own.size() - std::min(own.size(), second * 360)));
        detector.processOwnRate(ownValues);
        oneStep.ownRate(ownValues);
        spikes.ownRate(ownValues);
        detector.processWorking(
            std::span(working).subspan(second * 300,
                                       std::min<std::size_t>(300, working.size() - second * 300)),
            keep);
    }
    detector.finish(keep);

    EXPECT_EQ(detectorTypes.size(), reported);
    EXPECT_NE(detectorTypes.find('V'), std::string::npos) << detectorTypes;
    EXPECT_NE(detectorTypes.find('/'), std::string::npos) << detectorTypes;
    EXPECT_EQ(oneStepTypes, detectorTypes);
    EXPECT_EQ(twoStepTypes, detectorTypes);
    // The spikes still decide first; after the first two beats, every other beat is too near.
    std::string expected = otherTypes.substr(0, 2);
    for (std::size_t k = 2; k < detectorTypes.size(); ++k)
        expected += detectorTypes[k] == '/' ? '/' : 'Q';
    EXPECT_EQ(otherTypes, expected);
}

} // namespace
} // namespace detect::test
