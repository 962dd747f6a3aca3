// Atrial organisation on a made 300 Hz level with QRS-T complexes at irregular R-R
// intervals: atrial flutter's sawtooth, independent of the QRS, against fibrillation's f
// waves; and the two through the rhythm's fibrillation rule, where both have no P wave.

#include "detect/atrialorganisation.h"
#include "rhythm/rhythmevents.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <span>
#include <vector>

namespace detect::test {
namespace {

constexpr double kRate = 300;
constexpr double kPi = std::numbers::pi;

enum class Atria { Flutter, Fibrillation };

struct MadeRhythm {
    std::vector<double> level;        // at 300 Hz
    std::vector<std::uint64_t> peaks; // R peaks, samples
    std::vector<float> organisation;  // each beat's
};

// `seconds` of ventricular beats at R-R intervals of 400 to 900 ms at random (a varying
// block, or fibrillation's), each a 1000-high QRS and a 200-high T wave 250 ms later, on a
// wandering baseline, with noise; under them flutter's 5 Hz sawtooth (300 a minute) of 60,
// or f waves of about 40 (band-limited noise).
// Each beat is measured as the detector does, once 200 ms past its R peak are in, from the
// last AtrialOrganisation::kHeld samples.
MadeRhythm make(Atria atria, double seconds, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::normal_distribution<double> noise(0, 1);
    MadeRhythm m;
    const auto n = std::size_t(seconds * kRate);
    m.level.assign(n, 0);
    for (double t = 0.5; t * kRate < double(n) - kRate;) {
        m.peaks.push_back(std::uint64_t(std::lround(t * kRate)));
        t += 0.4 + 0.5 * uniform(random);
    }
    // f waves: white noise through a resonator at 6 Hz, 6 Hz wide (poles at radius
    // exp(-pi 6 / 300)): waves of every size, about 6 a second, never two alike.
    const double radius = std::exp(-kPi * 6 / kRate), angle = 2 * kPi * 6 / kRate;
    double y1 = 0, y2 = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double t = double(k) / kRate;
        double v = 40 * std::sin(2 * kPi * 0.3 * t) + 5 * noise(random);
        if (atria == Atria::Flutter) {
            const double p = std::fmod(t * 5, 1.0);
            v += 60 * (p < 0.8 ? p / 0.8 : (1 - p) / 0.2);
        } else {
            const double y =
                2 * radius * std::cos(angle) * y1 - radius * radius * y2 + noise(random);
            y2 = y1;
            y1 = y;
            v += 4 * y;
        }
        m.level[k] = v;
    }
    for (std::uint64_t r : m.peaks)
        for (std::int64_t d = -60; d <= 150; ++d) {
            const auto k = std::int64_t(r) + d;
            if (k >= 0 && k < std::int64_t(n))
                m.level[std::size_t(k)] += 1000 * std::exp(-std::pow(d / 3.0, 2)) +
                                           200 * std::exp(-std::pow((d - 75) / 15.0, 2));
        }
    AtrialOrganisation organisation;
    for (std::uint64_t r : m.peaks) {
        const std::uint64_t now = std::min<std::uint64_t>(r + 60, n - 1);
        const std::uint64_t first =
            now + 1 - std::min<std::uint64_t>(now + 1, AtrialOrganisation::kHeld);
        m.organisation.push_back(organisation.beat(
            std::span<const double>(m.level.data() + first, now + 1 - first), first, r, 'N'));
    }
    return m;
}

double meanFrom(const MadeRhythm& m, std::size_t firstBeat)
{
    double sum = 0;
    int count = 0;
    for (std::size_t k = firstBeat; k < m.organisation.size(); ++k) {
        EXPECT_FALSE(std::isnan(m.organisation[k])) << "beat " << k;
        sum += m.organisation[k];
        ++count;
    }
    return sum / count;
}

TEST(AtrialOrganisation, TellsFlutterFromFibrillation)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        // Below the rhythm's threshold (rhythm::AfTracker::kMostOrganisation) for f waves,
        // well above it for F waves.
        EXPECT_GT(meanFrom(make(Atria::Flutter, 60, seed), 10), 0.7);
        EXPECT_LT(meanFrom(make(Atria::Fibrillation, 60, seed), 10), 0.4);
    }
}

// Nothing is said before the mean beat has been taught by N beats, nor where the 1.2 s
// before the QRS is not held; beats of other classes do not teach.
TEST(AtrialOrganisation, NeedsTheMeanBeatAndTheStretch)
{
    const MadeRhythm m = make(Atria::Flutter, 20, 4);
    const auto measure = [&](AtrialOrganisation& o, std::size_t beat, char type) {
        const std::uint64_t r = m.peaks[beat], first = r > 400 ? r - 400 : 0;
        return o.beat(std::span<const double>(m.level.data() + first, r + 60 - first), first, r,
                      type);
    };
    AtrialOrganisation taught, untaught;
    // From beat 5 on, 1.2 s lie before each; each beat teaches at the next.
    for (std::size_t k = 5; k < 9; ++k) {
        EXPECT_TRUE(std::isnan(measure(taught, k, 'N'))) << k;
        EXPECT_TRUE(std::isnan(measure(untaught, k, 'V'))) << k;
    }
    // Then measured, once enough of the mean beat's ST-T has been taught for the samples
    // kept (its end only by R-R intervals over 600 ms): from beat 14 on here.
    for (std::size_t k = 9; k < 20; ++k) {
        const float value = measure(taught, k, 'N');
        if (k >= 14) {
            EXPECT_FALSE(std::isnan(value)) << k;
        }
        EXPECT_TRUE(std::isnan(measure(untaught, k, 'V'))) << k;
    }
    // The beat's own samples, but not the 1.2 s before them.
    const std::uint64_t r = m.peaks[20];
    EXPECT_TRUE(std::isnan(
        taught.beat(std::span<const double>(m.level.data() + r - 100, 160), r - 100, r, 'N')));
}

// Through the rhythm's rule, with no P wave before any beat: the f waves' irregular rhythm
// is fibrillation, the flutter's is not, its R-R intervals as irregular.
TEST(AtrialOrganisation, FlutterIsNotFibrillation)
{
    for (const Atria atria : {Atria::Flutter, Atria::Fibrillation}) {
        SCOPED_TRACE(atria == Atria::Flutter ? "flutter" : "fibrillation");
        const MadeRhythm m = make(atria, 300, 5);
        rhythm::RhythmEvents events;
        bool seen = false;
        for (std::size_t k = 0; k < m.peaks.size(); ++k) {
            rhythm::RhythmBeat b;
            b.timeMs = double(m.peaks[k]) * 1000 / kRate;
            if (k > 0)
                b.intervalMs = b.timeMs - double(m.peaks[k - 1]) * 1000 / kRate;
            b.type = 'N';
            b.pWave = 0.1f;
            b.organisation = m.organisation[k];
            events.beat(b);
            seen = seen || events.inFibrillation();
        }
        EXPECT_EQ(seen, atria == Atria::Fibrillation);
    }
}

} // namespace
} // namespace detect::test
