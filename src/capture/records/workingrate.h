#pragma once

#include "capture/core/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace capture {

// Resamples a channel once from its own rate to a detector's working rate (300 Hz for the
// QRS detector), as it is read, in blocks: no 44,100 Hz stream in between, and the same
// band as the 44,100 Hz path's decimator (a CIC, sinc(f / out)^3), so that the detector,
// tuned on that path, meets the same signal.
//
// Two steps. libsamplerate brings the channel to 3 times the output rate (900 Hz); then a
// cascade of three moving sums 3 samples long (a CIC decimator by 3: taps 1 3 6 7 6 3 1,
// over 27) keeps every third value. Its response, sinc(f / out)^3 over sinc(f / 3 out)^3,
// is the live decimator's in the band (0.8 dB down at 40 Hz) and has its triple zeros on
// the multiples of the output rate, so what would fold into the detector's band (below
// kBand, from within kBand of those multiples) is at least 49 dB down, as there. The
// first step interpolates linearly (a few operations a value, here: libsamplerate's
// SRC_LINEAR would put its output one input value late) a channel slower than
// 2 x (3 out - kBand) (1,720 Hz): its images then lie at multiples of the channel's own
// rate, each far down at the bottom of the interpolation's sinc^2 or on the decimator's
// zeros; a faster channel goes through libsamplerate's sinc converter
// (SRC_SINC_FASTEST), whose filter keeps it from folding.
class WorkingRate {
public:
    static constexpr double kBand = 40; // Hz: the detector's band, up to its low-pass

    // Writes the input's next values (at most `capacity`) into `out`; returns how many, 0 at
    // its end.
    using Pull = std::function<std::size_t(float* out, std::size_t capacity)>;

    // Fails with ErrorCode::Unreadable for a ratio libsamplerate cannot convert (beyond
    // 256 either way) or when it cannot start.
    static Result<WorkingRate> make(double inputRate, double outputRate, Pull pull);
    WorkingRate(WorkingRate&&) noexcept;
    WorkingRate& operator=(WorkingRate&&) noexcept;
    ~WorkingRate();

    // What read() gives: each value x gain, clamped to low..high (std::clamp), in the pass
    // that makes it; by default the values as made.
    struct Output {
        float gain = 1;
        float low = -std::numeric_limits<float>::infinity();
        float high = std::numeric_limits<float>::infinity();
    };
    void setOutput(Output output);

    // Up to count values at the output rate, as the input's, then as setOutput() says;
    // fewer only once the input has ended. Sample m stands for the time m / outputRate from the
    // input's first value; the input is taken as holding its first value before it and
    // its last after it.
    std::size_t read(float* out, std::size_t count);
    // The input's values pulled so far.
    std::uint64_t framesRead() const;
    // Whether it interpolates linearly.
    bool linear() const;

private:
    struct Impl;
    explicit WorkingRate(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

} // namespace capture
