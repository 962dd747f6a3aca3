#pragma once

// The detector's constants, in one place. Times are in samples at 300 Hz (the decimated
// rate) unless said otherwise.

namespace detect {

inline constexpr int kRate = 300; // samples per second after the decimator

struct Tuning {
    // The low-pass: two moving sums, 6 and 5 samples long. At 300 Hz their zeros fall
    // exactly on 50 Hz and its harmonics, and on 60 Hz and its harmonics: mains hum is
    // removed by the low-pass itself (-3 dB near 19 Hz), with no notch filter.
    int lowPassA = 6;
    int lowPassB = 5;
    // The slope: the low-passed signal's difference over this many samples (10 ms), a
    // differentiator up to about 30 Hz that takes the baseline wander away.
    int slopeLag = 3;
    // The moving window that integrates the squared slope (100 ms): about a QRS long.
    int window = 30;

    // A peak of the integrated slope is taken when the signal has fallen to this fraction
    // of it, or has not risen above it for peakHold samples.
    double peakFall = 0.5;
    int peakHold = 24;
    // Peaks while the filters settle at the start are ignored.
    int settle = 90;
    // The first peak above the floor starts a learning time of this length; the levels
    // start from the peaks within it.
    int learn = 600;

    // Smallest integrated slope that can be a beat, in (LSB per 10 ms)^2 summed over the
    // window: a QRS of about 0.05% of full scale. Silence and idle hiss stay far below it.
    double floor = 200.0;

    // Detection threshold: noise level + thresholdFraction x (signal level - noise level).
    double thresholdFraction = 0.25;
    // Weight of each new peak in the signal and noise levels (running means).
    double levelWeight = 0.125;

    // No second beat within this time of a beat (200 ms): the larger peak wins.
    int refractory = 60;
    // A peak within tWindow of a beat (360 ms) whose steepest slope is under tSlopeRatio of
    // that beat's is taken for its T wave.
    int tWindow = 108;
    double tSlopeRatio = 0.5;
    // When a peak comes more than overdue x the mean R-R interval after the last beat,
    // half the threshold suffices (a beat was probably missed).
    double overdue = 1.5;
    // While no beat has come for that long, the signal level decays by this factor per
    // sample (to 1/e in about a second), so that the detector recovers from a burst of
    // noise that raised it.
    double decay = 0.9967;
};

} // namespace detect
