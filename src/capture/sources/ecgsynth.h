#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace capture {

// A synthetic electrocardiogram at 44,100 samples per second: each beat a P wave, a QRS
// complex and a T wave (sums of Gaussian bumps), at a mean rate in beats per minute with a
// little beat-to-beat variation (breathing and jitter), a slow baseline wander and some
// noise. The R wave peaks at about 75% of full scale, what a sound card records from
// electrodes through a simple amplifier set up for it; its column on the monitor's graph
// then reaches about 0.7 of the half-height. Deterministic for a given seed.
//
// Cheap enough for runs of many hours: the beat's shape is computed once, at
// construction (every beat at one rate has the same shape), and each R wave falls on a
// whole sample, so a beat adds that shape sample by sample; the wander is a rotating
// oscillator, the noise a sum of uniform numbers from a small generator.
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
    // Beats whose shape reaches into the samples being made, and the next one: at 300 per
    // minute the shape spans 0.74 s and beats come 0.198 s apart at the closest, so at most
    // 0.74 / 0.198 + 2 = 5.7 are needed.
    static constexpr int kMaxBeats = 16;

    void scheduleBeatsUntil(std::int64_t end);
    void anchorWander();

    double bpm;
    std::mt19937 random;                // beat-to-beat jitter: one draw per beat
    std::uint64_t noiseState;           // the noise's generator: one step per sample
    std::vector<float> shape;           // one beat in full-scale units, one value per sample
    std::int64_t shapeLead = 0;         // samples the shape begins before its R wave
    std::uint64_t position = 0;         // samples generated so far
    std::int64_t beats[kMaxBeats] = {}; // sample of each R wave, oldest first
    int beatCount = 0;
    double nextBeat = 0;  // time of the next R wave to schedule, in s
    double wanderSin = 0; // the wander's phase at `position`, as sine and cosine
    double wanderCos = 1;
};

} // namespace capture
