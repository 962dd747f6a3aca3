#pragma once

#include "capture/core/sampleformat.h"

#include <cstdint>
#include <string>

namespace capture {

// The one rule from a record's physical values to sound-card samples, so that the same
// record always gives the same samples, and so the same beats.
//
// A channel in volts (V, mV, uV, nV, any prefix): full scale is 5 mV, so 1 mV is a fifth
// of full scale, 6,553.6 sample units: sample = round(value in mV x 32,768 / 5), clipped
// to -32,768..32,767. +-5 mV holds any electrocardiogram (an R wave is 0.5 to 3 mV) and the
// MIT-BIH recorders' whole range (+-5.12 mV), and a millivolt is about what a sound card
// sees of electrodes through a small amplifier. No offset is removed: 0 mV is sample 0.
//
// A channel in any other unit, or none: its physical range (PhysMin..PhysMax, as the
// record's header gives it) spans full scale, its middle at 0.
struct PhysicalScale {
    double factor = 0; // sample units per physical unit
    double offset = 0; // physical value at sample 0

    // The rule for a channel whose unit scales to volts by `toVolts` (1e-3 for mV; 0 for
    // a unit that is no voltage), with the physical range its header gives.
    static PhysicalScale forChannel(double toVolts, double physMin, double physMax);

    // The value as a sample; *clipped set when it lay beyond full scale.
    std::int16_t sample(double value, bool* clipped) const;
    // The same as a float with full scale at +-1 (x 32,768 gives the sample). Inline: it
    // runs for every value of a record.
    float unit(double value, bool* clipped) const
    {
        const double x = (value - offset) * factor;
        // One step short of full scale at the top, as a sample cannot reach +32,768.
        if (!(x >= -32768.0 && x <= 32767.0)) {
            if (clipped)
                *clipped = true;
            return x > 0 ? 32767.0f / 32768.0f : -1.0f; // NaN counts as the bottom
        }
        return float(x / 32768.0);
    }
    // unit() of each of n values into out: the same values, two at a time where the
    // processor has SSE2. Returns the first that clipped, n for none.
    std::size_t units(const double* values, std::size_t n, float* out) const;
};

} // namespace capture
