#include "capture/sources/filereader.h"
#include "capture/wfdb/wfdbannotations.h"
#include "detect/qrsdetector.h"
#include "rhythm/nnintervals.h"
#include "rhythm/variability.h"
#include "shareddata.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

namespace {

// A reference beat's WFDB symbol as the AAMI classes group them: N (N, L, R, e, j), S (A, a,
// J, S), V (V, E), paced, and Q for the rest (fusion, unclassifiable).
char beatClass(const std::string& symbol)
{
    if (symbol == "N" || symbol == "L" || symbol == "R" || symbol == "e" || symbol == "j")
        return 'N';
    if (symbol == "A" || symbol == "a" || symbol == "J" || symbol == "S")
        return 'S';
    if (symbol == "V" || symbol == "E")
        return 'V';
    if (symbol == "/")
        return '/';
    return 'Q';
}

// Record 208's reference beats (times in ms, AAMI classes), read from its .atr.
struct ReferenceBeats {
    std::vector<double> times;
    std::vector<char> types;
};

std::optional<ReferenceBeats> readReference(std::string* error)
{
    const auto atr = sharedData("ecg/wfdb/208.atr");
    if (atr.empty()) {
        *error = "no ../shared/ecg/wfdb/208.atr (set HM_ECG_DIR)";
        return std::nullopt;
    }
    std::ifstream in(atr, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const auto annotations = capture::wfdb::parseAnnotations(bytes, atr.string());
    if (!annotations) {
        *error = annotations.error().reason;
        return std::nullopt;
    }
    constexpr double kFrameRate = 360; // 208.hea
    ReferenceBeats beats;
    for (const auto& a : annotations->list) {
        if (!capture::wfdb::isBeatCode(a.code))
            continue;
        beats.times.push_back(double(a.sample) * 1000 / kFrameRate);
        beats.types.push_back(beatClass(capture::wfdb::annotationSymbol(a.code)));
    }
    return beats;
}

// The RMSSD of the reference's own NN intervals: each between two adjacent N beats, the
// differences of adjacent ones.
double referenceRmssd(const ReferenceBeats& r)
{
    double sum = 0;
    std::size_t pairs = 0;
    for (std::size_t i = 2; i < r.times.size(); ++i) {
        if (r.types[i - 2] != 'N' || r.types[i - 1] != 'N' || r.types[i] != 'N')
            continue;
        const double d = (r.times[i] - r.times[i - 1]) - (r.times[i - 1] - r.times[i - 2]);
        sum += d * d;
        ++pairs;
    }
    return std::sqrt(sum / double(pairs));
}

void add(rhythm::BeatHistory& history, double timeMs, double lastMs, char type)
{
    rhythm::RhythmBeat b;
    b.timeMs = timeMs;
    if (lastMs >= 0)
        b.intervalMs = timeMs - lastMs;
    b.type = type;
    history.add(b);
}

// Record 208 (992 premature ventricular beats, couplets and runs): the RMSSD of its clean
// intervals, through the monitor's rule (classes, neighbours, artefacts), is within 10% of
// the RMSSD of the reference's own NN intervals, where the RMSSD of all its intervals is
// more than twice it.
TEST(Record208, NnRmssdAgreesWithTheReference)
{
    std::string error;
    const auto reference = readReference(&error);
    if (!reference)
        GTEST_SKIP() << error;
    ASSERT_GT(reference->times.size(), 2900u);
    const double expected = referenceRmssd(*reference);

    rhythm::BeatHistory history;
    std::vector<double> all;
    for (std::size_t i = 0; i < reference->times.size(); ++i) {
        add(history, reference->times[i], i > 0 ? reference->times[i - 1] : -1,
            reference->types[i]);
        if (i > 0)
            all.push_back(reference->times[i] - reference->times[i - 1]);
    }
    const rhythm::NnSeries nn = rhythm::nnIntervals(history, 0, 1e12);
    const rhythm::Variability v = rhythm::variability(nn.intervals);
    ASSERT_TRUE(v.rmssdMs);
    EXPECT_NEAR(*v.rmssdMs, expected, expected * 0.1);
    EXPECT_FALSE(nn.timingOnly);
    EXPECT_GT(*rhythm::variability(all).rmssdMs, 2 * expected);
}

// The same from the QRS detector's own beats and classes on the recording of 208 (its
// 360 Hz WAV, read as the analysis reads it): the ventricular beats it misses or invents
// would leave their short and long intervals among the NN ones.
TEST(Record208, DetectorsNnRmssdAgreesWithTheReference)
{
    std::string error;
    const auto reference = readReference(&error);
    if (!reference)
        GTEST_SKIP() << error;
    const auto wav = sharedData("ecg/208.wav");
    if (wav.empty())
        GTEST_SKIP() << "no ../shared/ecg/208.wav (set HM_ECG_DIR)";
    auto opened = capture::FileReader::open(wav.string());
    ASSERT_TRUE(opened) << opened.error().reason;
    const std::unique_ptr<capture::FileReader> reader = std::move(opened).value();

    rhythm::BeatHistory history;
    double last = -1;
    const auto onBeat = [&](const detect::Beat& b) {
        const double t = double(b.peakSample) * 1000 / detect::kInputRate;
        add(history, t, last, b.type);
        last = t;
    };
    detect::QrsDetector detector(360); // the WAV's rate, as the analysis gives it
    std::vector<std::int16_t> block(4096);
    while (const std::size_t n = reader->read(block.data(), block.size()))
        detector.process(std::span(block.data(), n), onBeat);
    detector.finish(onBeat);

    const rhythm::NnSeries nn = rhythm::nnIntervals(history, 0, 1e12);
    const rhythm::Variability v = rhythm::variability(nn.intervals);
    ASSERT_TRUE(v.rmssdMs);
    const double expected = referenceRmssd(*reference);
    EXPECT_NEAR(*v.rmssdMs, expected, expected * 0.1);
    EXPECT_FALSE(nn.timingOnly);
}

} // namespace
