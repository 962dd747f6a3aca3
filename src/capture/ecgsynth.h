#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

namespace capture {

// A synthetic electrocardiogram at 44,100 samples per second: each beat a P wave, a QRS
// complex and a T wave (sums of Gaussian bumps), at a mean rate in beats per minute with a
// little beat-to-beat variation (breathing and jitter), a slow baseline wander and some
// noise. The R wave peaks at about 40% of full scale, what a sound card records from
// electrodes through a simple amplifier. Deterministic for a given seed.
class EcgSynth {
public:
    static constexpr double kMinBeatsPerMinute = 20;
    static constexpr double kMaxBeatsPerMinute = 300;

    // The rate is held to 20 to 300 per minute; a rate that is not a number gives 72.
    explicit EcgSynth(double beatsPerMinute = 72, std::uint32_t seed = 1);

    // Writes the next `count` samples. Allocates nothing.
    void generate(std::int16_t* out, std::size_t count);

    double beatsPerMinute() const { return bpm; }

private:
    // A beat reaches at most this far from its R wave, in seconds (the T wave at 20 per
    // minute ends about 0.75 s after it).
    static constexpr double kReach = 1.0;
    // R waves within kReach of the current time, and the first one after: at 300 per
    // minute, with the interval shortened by breathing and jitter to 0.192 s, that is at
    // most 2 / 0.192 + 2 = 12.4.
    static constexpr int kMaxBeats = 16;

    double valueAt(double t) const; // in full-scale units, -1 to 1
    void scheduleBeatsUntil(double t);

    double bpm;
    std::mt19937 random;
    std::normal_distribution<double> noise{0.0, 1.0};
    std::uint64_t position = 0;   // samples generated so far
    double beats[kMaxBeats] = {}; // R-wave times in seconds, oldest first
    int beatCount = 0;
    double nextBeat = 0;
};

} // namespace capture
