#include "syntheticecg.h"

#include "accoupling.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace detect::test {
namespace {

constexpr double kRate = 44100.0;
constexpr double kFullScale = 32767.0;

struct Wave {
    double at;        // seconds from the R peak
    double width;     // sigma, seconds
    double amplitude; // fraction of the R wave
};

// The waves of a beat; rr (seconds) stretches the P-R and Q-T times as a heart does.
std::vector<Wave> wavesOf(char kind, double rr, const EcgSettings& s)
{
    const double qt = std::sqrt(std::min(rr, 1.6)); // Bazett: QT grows with sqrt(RR)
    if (kind == 'V' || kind == 'P') {
        // Wide, tall and slow, with a discordant T wave.
        return {{0.0, 0.030, 1.3}, {0.28 * qt, 0.07 * qt, -0.4}};
    }
    const double pr = 0.16 * std::min(1.0, rr / 0.6);
    if (kind == 'D')
        return {{0.0, 0.008, 1.0},
                {0.022, 0.007, -0.25},
                {0.05, 0.03, -0.8},
                {0.26 * qt, 0.05 * qt, s.tWave}};
    if (kind == 'A')
        return {{-pr, 0.020, s.pWave},
                {0.0, 0.007, 1.0},
                {0.018, 0.007, -0.9},
                {0.05, 0.02, -0.4},
                {0.26 * qt, 0.05 * qt, s.tWave}};
    return {{-pr, 0.020, s.pWave},
            {-0.022, 0.006, -0.12},
            {0.0, 0.008, 1.0},
            {0.022, 0.007, -0.25},
            {0.26 * qt, 0.05 * qt, s.tWave}};
}

} // namespace

Ecg makeEcg(const EcgSettings& s)
{
    const std::size_t n = std::size_t(s.seconds * kRate);
    std::vector<double> x(n, 0.0); // fractions of full scale
    Ecg ecg;

    const double rr = 60.0 / s.rate;
    double t = 0.5;
    for (std::size_t k = 0; t < s.seconds; ++k) {
        const BeatSpec& b = s.pattern[k % s.pattern.size()];
        if (k > 0)
            t += b.interval * rr;
        if (t >= s.seconds)
            break;
        ecg.peaks.push_back(std::uint64_t(std::llround(t * kRate)));
        const double sign = s.inverted ? -1.0 : 1.0;
        if (b.kind == 'P') {
            const auto from = std::size_t(std::max(0.0, (t - 0.060) * kRate));
            for (std::size_t i = from; i < std::min(n, from + std::size_t(0.002 * kRate)); ++i)
                x[i] += s.spike;
        }
        for (const Wave& w : wavesOf(b.kind, rr, s)) {
            const double centre = t + w.at;
            const auto from = std::size_t(std::max(0.0, (centre - 5 * w.width) * kRate));
            const auto to = std::min(n, std::size_t(std::max(0.0, (centre + 5 * w.width) * kRate)));
            for (std::size_t i = from; i < to; ++i) {
                const double d = (double(i) / kRate - centre) / w.width;
                x[i] += sign * s.amplitude * b.scale * w.amplitude * std::exp(-0.5 * d * d);
            }
        }
    }

    std::mt19937 random(s.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double twoPi = 2 * std::numbers::pi;
    for (std::size_t i = 0; i < n; ++i) {
        const double ti = double(i) / kRate;
        x[i] += s.dc + s.hum50 * std::sin(twoPi * 50 * ti) + s.hum60 * std::sin(twoPi * 60 * ti);
        x[i] += s.wander * (std::sin(twoPi * 0.3 * ti) + 0.5 * std::sin(twoPi * 0.07 * ti + 1));
    }
    for (const EcgSettings::Burst& b : s.bursts) {
        // Muscle noise: white noise through a one-pole low-pass at 150 Hz; electrode
        // motion: a random walk through one at 3 Hz. Each half the burst's power.
        const double muscle = std::exp(-twoPi * 150 / kRate);
        const double motion = std::exp(-twoPi * 3 / kRate);
        // Gains that bring each to unit variance.
        const double muscleGain = std::sqrt((1 + muscle) / (1 - muscle));
        const double motionGain = std::sqrt((1 + motion) / (1 - motion));
        double m = 0, w = 0;
        const auto from = std::size_t(b.start * kRate);
        const auto to = std::min(n, std::size_t((b.start + b.length) * kRate));
        for (std::size_t i = from; i < to; ++i) {
            m = muscle * m + (1 - muscle) * gauss(random);
            w = motion * w + (1 - motion) * gauss(random);
            x[i] += b.level * std::sqrt(0.5) * (m * muscleGain + w * motionGain);
        }
    }

    ecg.samples.resize(n);
    AcCoupling coupling;
    for (std::size_t i = 0; i < n; ++i) {
        const auto v = std::int16_t(std::lrint(std::clamp(x[i] * kFullScale, -32768.0, 32767.0)));
        ecg.samples[i] = s.acCoupled ? coupling(v) : v;
    }
    return ecg;
}

} // namespace detect::test
