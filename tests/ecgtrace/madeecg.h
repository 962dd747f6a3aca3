#pragma once

// Made signals at the trace's 500 Hz for the quality's tests: a clean ECG and what spoils
// one.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace madeecg {

constexpr double kRate = 500;
constexpr double kUnitsPerMv = 32768.0 / 5;

// An ECG at 72 per minute: a QRS of `mv` (a Gaussian 10 ms wide) and a T wave a quarter of
// it, in sample units, not yet rounded.
inline std::vector<double> ecg(double seconds, double mv = 1)
{
    std::vector<double> x(std::size_t(seconds * kRate));
    const double rr = 60.0 / 72;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = std::fmod(double(i) / kRate, rr);
        auto bump = [t](double at, double width) {
            const double d = (t - at) / width;
            return std::exp(-0.5 * d * d);
        };
        x[i] = mv * kUnitsPerMv * (bump(0.2, 0.01) + 0.25 * bump(0.45, 0.04));
    }
    return x;
}

// Electrode motion as it looks in the trace: a baseline swinging at 0.5 to 8 Hz, as tall
// as the QRS, with sudden steps.
inline void addMotion(std::vector<double>& x, double mv, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
    std::normal_distribution<double> step(0, 0.3);
    double offset = 0;
    const double hz[] = {0.5, 1.3, 2.9, 4.7, 7.9};
    double phases[5];
    for (double& p : phases)
        p = phase(random);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate;
        if (i % 250 == 0)
            offset += step(random);
        double v = offset;
        for (int k = 0; k < 5; ++k)
            v += 0.4 * std::sin(2 * std::numbers::pi * hz[k] * t + phases[k]);
        x[i] += mv * kUnitsPerMv * v;
    }
}

inline void addTone(std::vector<double>& x, double hz, double mv)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] += mv * kUnitsPerMv * std::sin(2 * std::numbers::pi * hz * double(i) / kRate);
}

// Rounded and held to 16 bits; *clipped counts the samples held.
inline std::vector<std::int16_t> samples(const std::vector<double>& x, std::uint64_t* clipped)
{
    std::vector<std::int16_t> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = std::nearbyint(x[i]);
        if ((v > 32767 || v < -32768) && clipped)
            ++*clipped;
        out[i] = std::int16_t(std::clamp(v, -32768.0, 32767.0));
    }
    return out;
}

} // namespace madeecg
