#pragma once

// detect::AveragedRate: the heart rate shown with each beat.

#include <array>
#include <cstdint>
#include <optional>

namespace detect {

// The mean of the last 8 R-R intervals (fewer while fewer exist), as beats per minute,
// from the R peaks' sample indices at 44,100 Hz. The mean is taken over the intervals, not
// over their rates, so ventricular bigeminy (short and long intervals in turn) reads its
// true mean rate. A plain value: no allocation, owned by whoever feeds it the beats.
class AveragedRate {
public:
    static constexpr int kIntervals = 8;

    // Takes the next beat's R peak; peaks must come in increasing order (a peak not after
    // the last one is ignored). Returns the rate now, as rate() does.
    std::optional<double> addBeat(std::uint64_t peakSample);

    // Beats per minute; none before the second beat.
    std::optional<double> rate() const;

    // Forgets every beat, as after a long pause or a new recording.
    void reset();

private:
    std::array<std::uint64_t, kIntervals> intervals{}; // samples, a ring
    int count = 0;                                     // intervals held, up to kIntervals
    int next = 0;                                      // where the next interval goes
    std::uint64_t lastPeak = 0;
    bool havePeak = false;
};

} // namespace detect
