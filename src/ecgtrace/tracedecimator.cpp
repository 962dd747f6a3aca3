#include "ecgtrace/tracedecimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ecgtrace {

namespace {

constexpr double kCornerHz = 200; // the sinc's, half-way between 150 and 250 Hz
constexpr double kUpRate = 4900.0 * TraceDecimator::kUp;

} // namespace

TraceDecimator::TraceDecimator() : history(2 * kHistory, 0.0)
{
    // Blackman-windowed sinc, scaled so that each phase passes 0 Hz at gain 1 after the
    // CIC's gain of 9^4 is taken away (the taken-up signal has a 5th of its samples).
    std::vector<double> h(kTaps);
    const double mid = (kTaps - 1) / 2.0;
    double sum = 0;
    for (int k = 0; k < kTaps; ++k) {
        const double x = k - mid;
        const double w = 2 * std::numbers::pi * kCornerHz / kUpRate;
        const double sinc = x == 0 ? w : std::sin(w * x) / x;
        const double a = 2 * std::numbers::pi * k / (kTaps - 1);
        h[std::size_t(k)] = sinc * (0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2 * a));
        sum += h[std::size_t(k)];
    }
    const double cicGain = std::pow(double(kCicFactor), 4);
    for (int p = 0; p < kUp; ++p)
        for (int k = p; k < kTaps; k += kUp)
            phases[std::size_t(p)].push_back(h[std::size_t(k)] * kUp / sum / cicGain);
}

std::int16_t TraceDecimator::next()
{
    const std::uint64_t at = kDown * outputs;
    const std::size_t p = std::size_t(at % kUp);
    const std::uint64_t m = at / kUp; // the newest middle sample it needs
    ++outputs;
    const std::vector<double>& taps = phases[p];
    // The history's newest is middleCount - 1; m is `back` samples before it.
    const std::size_t back = std::size_t(middleCount - 1 - m);
    const double* x = &history[middleAt + kHistory - back]; // x[-j]: j samples before m
    double acc = 0;
    for (std::size_t j = 0; j < taps.size(); ++j)
        acc += taps[j] * x[-std::ptrdiff_t(j)];
    return std::int16_t(std::clamp(std::nearbyint(acc), -32768.0, 32767.0));
}

} // namespace ecgtrace
