#pragma once

// Pacing spikes in a record's own samples, at its own rate, before they are resampled to
// the detector's working rate (which smooths them into the QRS).

#include <cstdint>
#include <span>
#include <vector>

namespace detect {

// A record's analogue recorder smears a pacemaker's pulse (0.1 to 2 ms wide) into one or
// a few samples at 360 Hz: a jump from one sample to the next, and within 11 ms (4 samples
// at 360 Hz) before or after it a jump the other way nearly as steep, where a QRS rises and
// turns over many samples and a step does not come back. For each 300 Hz period (a "slot",
// as SpikeFinder's), the largest jump between two neighbouring samples there and the
// slot's range. The own values are kept, and a slot (and how its jump turns, turn()) is
// worked out only when a beat asks for it: per sample the finder only stores.
//
// Own sample i stands at 300 Hz position i x 300 / rate, as WorkingRate places its outputs
// (the record's first value at time 0): it belongs to slot floor(i x 300 / rate), which
// holds the 44,100 Hz samples 147 k to 147 k + 146. The last kSlots slots are kept: enough
// for the values to run ahead of the beats classified by what a RecordReader holds between
// them (its own-rate block, the resampler's and the working block of 13.6 s at 300 Hz: up
// to 34 s at 360 Hz on the MIT-BIH records), with some 20 s to spare. A beat further back
// than that would find no spike.
// Detector's thread. The first values fed allocate the ring (about 0.12 MiB at 360 Hz;
// nothing for a detector never fed any, as the live monitor's); nothing after that.
class RateSpikeFinder {
public:
    static constexpr std::uint64_t kSlots = 16384; // 55 s

    struct Slot {
        float jump = 0;          // the largest |x[i] - x[i - 1]|, working units
        float low = 0, high = 0; // the slot's least and greatest own values
        std::uint64_t at = 0;    // the own sample i of the largest jump (the first such)
    };
    struct Turn {
        float back = 0; // the steepest jump the other way within `ahead` samples, or 0
        // The whole rise (or fall) the largest jump is part of: the run of jumps that way at
        // least a quarter as steep, up to `ahead` samples either side, working units.
        float rise = 0;
        // Whether the steepest jump back comes after the largest jump (ties: after): a
        // recorder smears a pacemaker's brief pulse into a steep rise and a slower return
        // after it, where a narrow R wave taken for a spike rises slowly and falls steeply,
        // its steepest jump being its end.
        bool follows = false;
        // How long the whole excursion lasts (s): from the first own sample of the run of
        // jumps the largest one is part of to the last of the run of jumps back about the
        // steepest one (jumps at least a quarter as steep as the largest), each run reaching
        // at most 3 x `ahead` samples from the largest jump and never past the newest value.
        double lasts = 0;
    };

    explicit RateSpikeFinder(double rate);

    // The next own-rate values, in the working values' units.
    void process(std::span<const float> values);

    // Slots completed so far; the last one has index slots() - 1.
    std::uint64_t slots() const noexcept;
    // A completed slot, no older than kSlots, worked out from the own values kept.
    Slot slot(std::uint64_t index) const noexcept;
    // How a completed slot's largest jump turns; the slot no older than kSlots.
    Turn turn(const Slot& slot) const noexcept;

private:
    float value(std::uint64_t i) const noexcept { return ownRing[i & ownMask]; }
    // The first own sample of slot `slot`: the least i with floor(i x 300 / rate) >= slot.
    std::uint64_t firstOf(std::uint64_t slot) const noexcept;

    double rate;
    std::uint64_t wholeRate = 0; // the rate where it is a whole number, else 0
    std::uint64_t ahead;         // own samples
    std::vector<float> ownRing;  // own value i at i & ownMask
    std::uint64_t ownMask = 0;
    std::uint64_t seen = 0; // own values fed
};

} // namespace detect
