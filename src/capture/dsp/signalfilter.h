#pragma once

#include "capture/dsp/biquad.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace capture {

// What the recording input's samples go through before the device sees them.
struct FilterSettings {
    int notchHz = 0;       // mains hum to remove: 50 or 60; 0 for none
    double highPassHz = 0; // baseline wander below this is removed; 0 for none
    bool invert = false;   // for electrodes wired the other way round

    bool any() const { return notchHz != 0 || highPassHz > 0 || invert; }
    // For a recording's comment: "notch 50 Hz, high-pass 0.5 Hz, inverted"; "" for none.
    std::string describe() const;
    bool operator==(const FilterSettings&) const = default;
};

// The filters of FilterSettings on 44,100 Hz 16-bit samples, in order: the notch, the
// high-pass, the inversion; results are rounded and held to the 16-bit range. Used by one
// thread at a time (the source's while it records); allocates nothing when it runs.
class SignalFilter {
public:
    // The notch's Q: a -3 dB band of 10 Hz (45 to 55 Hz at 50 Hz). The QRS complex has
    // almost all of its energy below 40 Hz, so the R wave keeps its height, and a mains
    // frequency off by 0.2 Hz is still cut by more than 25 dB.
    static constexpr double kNotchQ = 5;
    // Butterworth: flat above the corner, no peak in the response.
    static constexpr double kHighPassQ = 0.70710678118654752;

    explicit SignalFilter(const FilterSettings& settings);

    // Forgets the signal so far: the next sample is taken as where it has always been.
    void reset() { fresh = true; }

    // out may be in.
    void process(const std::int16_t* in, std::int16_t* out, std::size_t count) noexcept;

private:
    std::optional<Biquad> notch;
    std::optional<Biquad> highPass;
    bool invert;
    bool fresh = true;
};

} // namespace capture
