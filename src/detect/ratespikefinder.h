#pragma once

// Pacing spikes in a record's own samples, at its own rate, before they are resampled to
// the detector's working rate (which smooths them into the QRS).

#include "detect/history.h"

#include <cstdint>
#include <span>

namespace detect {

// A record's analogue recorder smears a pacemaker's pulse (0.1 to 2 ms wide) into one or
// a few samples at 360 Hz: a jump from one sample to the next, and within 11 ms (4 samples
// at 360 Hz) before or after it a jump the other way nearly as steep, where a QRS rises and turns
// over many samples and a step does not come back. For each 300 Hz period (a "slot", as
// SpikeFinder's), the largest jump between two neighbouring samples there, and the steepest jump
// the other way in the 11 ms after it.
//
// Own sample i stands at 300 Hz position i x 300 / rate, as WorkingRate places its outputs
// (the record's first value at time 0): it belongs to slot floor(i x 300 / rate), which
// holds the 44,100 Hz samples 147 k to 147 k + 146. The last kSlots slots are kept: enough
// for the values to run a reader's block (13.6 s at 300 Hz) ahead of the beats classified.
// Detector's thread; no allocation.
class RateSpikeFinder {
public:
    static constexpr std::uint64_t kSlots = 8192; // 27 s

    struct Slot {
        float jump = 0; // the largest |x[i] - x[i - 1]|, working units
        float back = 0; // the steepest jump the other way within `ahead` samples, or 0
        // The whole rise (or fall) the largest jump is part of: the run of jumps that way at
        // least a quarter as steep, up to `ahead` samples either side, working units.
        float rise = 0;
        float low = 0, high = 0; // the slot's least and greatest own values
    };

    explicit RateSpikeFinder(double rate);

    // The next own-rate values, in the working values' units.
    void process(std::span<const float> values) noexcept;

    // Slots completed so far; the last one has index slots() - 1.
    std::uint64_t slots() const noexcept { return done.size(); }
    Slot slot(std::uint64_t index) const noexcept { return done[index]; }

private:
    double rate;
    std::uint64_t ahead;       // own samples
    History<float, 64> recent; // the last own values; recent[i] is own value i
    std::uint64_t seen = 0;
    Slot current;
    bool currentEmpty = true;
    std::uint64_t currentSlot = 0;
    History<Slot, kSlots> done;
};

} // namespace detect
