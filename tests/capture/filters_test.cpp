#include "capture/dsp/filteringsource.h"
#include "capture/dsp/signalfilter.h"
#include "capture/recording/recordingsource.h"
#include "capture/sources/ecgsynth.h"
#include "recordingtest.h"
#include "scriptedsource.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

using capture::FilterSettings;
using capture::SignalFilter;
using Samples = std::vector<std::int16_t>;

constexpr double kRate = 44100;

Samples sine(double hz, double amplitude, double seconds)
{
    Samples s(std::size_t(seconds * kRate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] =
            std::int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / kRate)));
    return s;
}

Samples plus(Samples a, const Samples& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = std::int16_t(std::clamp(a[i] + b[i], -32768, 32767));
    return a;
}

// Through a fresh filter, in blocks of 221 samples (5 ms, as the paced source hands them on).
Samples filtered(const FilterSettings& settings, Samples s)
{
    SignalFilter filter(settings);
    for (std::size_t at = 0; at < s.size(); at += 221)
        filter.process(s.data() + at, s.data() + at, std::min<std::size_t>(221, s.size() - at));
    return s;
}

double rms(const Samples& s, double fromSeconds)
{
    double sum = 0;
    const auto from = std::size_t(fromSeconds * kRate);
    for (std::size_t i = from; i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(s.size() - from));
}

double decibels(double ratio)
{
    return 20 * std::log10(ratio);
}

FilterSettings notch(int hz)
{
    FilterSettings f;
    f.notchHz = hz;
    return f;
}

FilterSettings highPass(double hz)
{
    FilterSettings f;
    f.highPassHz = hz;
    return f;
}

} // namespace

// Mains hum of either frequency, cut by its own notch; the other notch leaves it.
TEST(Filters, NotchCutsItsMainsHumByMoreThan30Decibels)
{
    for (const int mains : {50, 60}) {
        SCOPED_TRACE(mains);
        const Samples hum = sine(mains, 8000, 3);
        const double in = rms(hum, 1);
        EXPECT_LT(decibels(rms(filtered(notch(mains), hum), 1) / in), -30);
        EXPECT_GT(decibels(rms(filtered(notch(mains == 50 ? 60 : 50), hum), 1) / in), -6);
    }
}

// Baseline wander a fifth of the corner frequency down is cut by more than 25 dB (28 dB
// for a second-order high-pass); a signal ten times above it keeps its level. 0.05 Hz is
// where the poles lie closest to the unit circle.
TEST(Filters, HighPassCutsWanderBelowItsCornerAndKeepsWhatIsAbove)
{
    for (const double corner : {0.05, 0.5, 5.0}) {
        SCOPED_TRACE(corner);
        // Measured from four time constants of the filter on, over a whole period.
        const double settle = 1 / corner;
        const Samples wander = sine(corner / 5, 10000, settle + 5 / corner);
        EXPECT_LT(decibels(rms(filtered(highPass(corner), wander), settle) / rms(wander, settle)),
                  -25);
        const Samples above = sine(corner * 10, 10000, settle + 1 / corner);
        EXPECT_NEAR(rms(filtered(highPass(corner), above), settle) / rms(above, settle), 1, 0.01);
    }
}

// The filters take the first sample as where the signal has always been: a recording that
// starts on an offset shows no step that would take seconds to die away.
TEST(Filters, ASignalStartingAwayFromZeroGivesNoStep)
{
    const Samples offset(44100, 6000);
    const Samples out = filtered(highPass(0.05), offset);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), 0);
    EXPECT_EQ(filtered(notch(50), offset), offset);
}

// The demo heart with strong hum and wander added: after the notch and the high-pass each
// QRS complex is within 10% of its height in the clean signal. The height is the R wave's
// above the isoelectric line, the level 60 ms before it (after the P wave, before Q): the
// high-pass takes away the signal's mean as well as the wander, which moves the whole
// trace, not the QRS.
TEST(Filters, QrsOfTheDemoHeartKeepsItsHeightThroughNotchAndHighPass)
{
    constexpr double kSeconds = 12;
    Samples clean(std::size_t(kSeconds * kRate));
    capture::EcgSynth(72).generate(clean.data(), clean.size());
    const auto reach = std::ptrdiff_t(0.15 * kRate);
    const auto isoelectric = std::ptrdiff_t(0.06 * kRate);

    for (const int mains : {50, 60}) {
        SCOPED_TRACE(mains);
        FilterSettings settings = notch(mains);
        settings.highPassHz = 0.5;
        const Samples noisy =
            plus(plus(clean, sine(mains, 4000, kSeconds)), sine(0.1, 6000, kSeconds));
        const Samples out = filtered(settings, noisy);

        // R waves: the highest sample within 150 ms either way, above half the highest of
        // all; from 3 s on, once the high-pass has settled on the wander.
        const std::int16_t top = *std::max_element(clean.begin(), clean.end());
        int peaks = 0;
        for (auto i = std::ptrdiff_t(3 * kRate); i + reach < std::ptrdiff_t(clean.size()); ++i) {
            const auto r = clean.begin() + i;
            if (*r < top / 2 || *std::max_element(r - reach, r + reach) != *r)
                continue;
            ++peaks;
            const auto filteredR = out.begin() + i;
            const double height =
                *std::max_element(filteredR - 441, filteredR + 441) - *(filteredR - isoelectric);
            EXPECT_NEAR(height / (*r - *(r - isoelectric)), 1, 0.10) << "R wave at " << i;
            i += reach;
        }
        EXPECT_GE(peaks, 10);
    }
}

TEST(Filters, InversionFlipsEverySampleAndHoldsTheRange)
{
    const Samples in = {0, 1, -1, 12000, -12000, 32767, -32767, -32768};
    const Samples expected = {0, -1, 1, -12000, 12000, -32767, 32767, 32767};
    FilterSettings invert;
    invert.invert = true;
    EXPECT_EQ(filtered(invert, in), expected);
}

namespace {

class FilteringDevice : public RecordingTest {
protected:
    void SetUp() override
    {
        script = std::make_shared<capture::ScriptedSource::Script>();
        factory = [this] { return std::make_unique<capture::ScriptedSource>(script); };
    }

    std::shared_ptr<capture::ScriptedSource::Script> script;
    capture::SourceFactory factory;
};

} // namespace

// Through the wave-input service: a block longer than the filter's scratch buffer reaches
// the capture buffer whole and in order.
TEST_F(FilteringDevice, LongBlocksArriveWholeAndInOrder)
{
    FilterSettings invert;
    invert.invert = true;
    ASSERT_NO_FATAL_FAILURE(record(capture::FilteringSource::factory(factory, invert), 20000));
    Samples block(10000);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = std::int16_t(i);
    script->push(block);
    const Samples got = recorded();
    ASSERT_EQ(got.size(), block.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], -block[i]) << i;
}

// A filter or a recording around no input makes no source: the open fails, rather than
// falling back to a device of the decorator's own choosing.
TEST_F(FilteringDevice, DecoratorsAroundNoInputFailTheOpen)
{
    FilterSettings invert;
    invert.invert = true;
    capture::RecordingSettings settings;
    settings.path = "never-made.wav";
    const auto recording = std::make_shared<capture::Recording>(settings);
    const capture::SourceFactory none;
    for (const capture::SourceFactory& decorated :
         {capture::FilteringSource::factory(none, invert),
          capture::RecordingSource::factory(none, recording)}) {
        hwi = 0;
        EXPECT_EQ(open(decorated), MMSYSERR_NODRIVER);
        EXPECT_EQ(hwi, 0u);
        EXPECT_EQ(errorText(MMSYSERR_NODRIVER),
                  "No audio driver is available. No capture source is installed.");
    }
    EXPECT_TRUE(recording->files().empty());
}
