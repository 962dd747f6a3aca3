#include "capture/ecgsynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace capture {
namespace {

constexpr double kRate = 44100;

struct Wave {
    double offset; // s from the R wave
    double amplitude;
    double width;         // s
    bool followsInterval; // offset scaled by the square root of the beat interval
};
// Lead II-like shape, in units of the R wave's height.
constexpr Wave kWaves[] = {
    {-0.20, 0.12, 0.025, false},   // P
    {-0.028, -0.10, 0.008, false}, // Q
    {0.0, 1.0, 0.010, false},      // R
    {0.030, -0.22, 0.010, false},  // S
    {0.26, 0.28, 0.045, true},     // T, later in a slower rhythm (Bazett)
};
constexpr double kPeak = 0.40; // R wave at 40% of full scale
constexpr double kNoise = 0.004;
constexpr double kWander = 0.02;
constexpr double kBreathing = 0.008; // of the interval: a rate that moves under 1 per minute
constexpr double kJitter = 0.004;    // of the interval, either way
constexpr double kBumpReach = 6;     // widths; beyond, a bump is below 2e-8 of its height

double bump(double t, const Wave& w, double at)
{
    const double x = (t - at) / w.width;
    if (std::abs(x) > kBumpReach)
        return 0;
    return w.amplitude * std::exp(-0.5 * x * x);
}

double heldRate(double beatsPerMinute)
{
    if (std::isnan(beatsPerMinute))
        return 72;
    return std::clamp(beatsPerMinute, EcgSynth::kMinBeatsPerMinute, EcgSynth::kMaxBeatsPerMinute);
}

} // namespace

EcgSynth::EcgSynth(double beatsPerMinute, std::uint32_t seed)
    : bpm(heldRate(beatsPerMinute)), random(seed)
{
    static_assert(int(2 * kReach / (60 / kMaxBeatsPerMinute * (1 - kBreathing - kJitter))) + 2 <=
                      kMaxBeats,
                  "beats[] too small for the fastest rate");
    // The first R wave comes 0.4 s in, so the recording starts on a calm baseline.
    nextBeat = 0.4;
    scheduleBeatsUntil(0);
}

// Keeps beats[] holding every R wave within kReach of t, and the first one after.
void EcgSynth::scheduleBeatsUntil(double t)
{
    int old = 0;
    while (old < beatCount && beats[old] < t - kReach)
        ++old;
    if (old > 0) {
        std::copy(beats + old, beats + beatCount, beats);
        beatCount -= old;
    }
    while (beatCount == 0 || beats[beatCount - 1] < t + kReach) {
        std::uniform_real_distribution<double> jitter(-kJitter, kJitter);
        beats[beatCount++] = nextBeat;
        // Breathing (0.25 Hz) stretches and shortens the interval by up to 3%.
        const double mean = 60.0 / bpm;
        const double breathing = kBreathing * std::sin(2 * std::numbers::pi * 0.25 * nextBeat);
        nextBeat += mean * (1 + breathing + jitter(random));
    }
}

double EcgSynth::valueAt(double t) const
{
    const double tScale = std::sqrt(60.0 / bpm);
    double v = 0;
    for (int i = 0; i < beatCount; ++i) {
        const double r = beats[i];
        if (std::abs(t - r) > kReach)
            continue;
        for (const Wave& w : kWaves)
            v += bump(t, w, r + (w.followsInterval ? w.offset * tScale : w.offset));
    }
    return kPeak * v + kWander * std::sin(2 * std::numbers::pi * 0.15 * t);
}

void EcgSynth::generate(std::int16_t* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i, ++position) {
        const double t = double(position) / kRate;
        scheduleBeatsUntil(t);
        const double v = valueAt(t) + kNoise * noise(random);
        out[i] = std::int16_t(std::clamp(std::lround(v * 32767), -32768L, 32767L));
    }
}

} // namespace capture
