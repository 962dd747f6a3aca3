#pragma once

#include "capture/core/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace capture {

// Turns a mono signal at its own rate into 44,100 Hz 16-bit samples as it is read: the
// resampling of every file input. Values are floats with full scale at +-1, clipped.
// N frames give N x 44,100 / rate samples, rounded; at 44,100 Hz they pass unchanged.
//
// The converter: libsamplerate's sinc converter (SRC_SINC_FASTEST), whose filter keeps a
// fast input's high notes from folding down into the band of the heart, straight to
// 44,100 Hz for inputs above 7,350 Hz. The sinc converter's cost is per sample it writes,
// so a slower input (every electrocardiogram) goes through it only to 44,100 / k Hz, the
// largest such rate at least 3 times its own (k at most 64: 1,102.5 Hz for 360 Hz), and
// is then interpolated linearly by k, a few integer operations a sample. Below an eighth
// of the input's rate (45 Hz at 360 Hz, where an ECG has its QRS) the interpolation's
// images stay at least 27 dB down and its droop under 0.1 dB; below a quarter, 21 dB.
class RateConverter {
public:
    // Writes the input's next frames (at most `capacity`) into `out`; returns how many,
    // 0 at its end.
    using Pull = std::function<std::size_t(float* out, std::size_t capacity)>;

    // Fails with ErrorCode::Unreadable for a rate libsamplerate cannot convert (outside
    // 172 Hz to 11.3 MHz) or when it cannot start.
    static Result<RateConverter> make(double rate, Pull pull);
    RateConverter(RateConverter&&) noexcept;
    RateConverter& operator=(RateConverter&&) noexcept;
    ~RateConverter();

    // Up to count samples; fewer only once the input has ended.
    std::size_t read(std::int16_t* out, std::size_t count);
    // The input's frames pulled so far.
    std::uint64_t framesRead() const;
    // Whether the last step to 44,100 Hz is linear interpolation.
    bool linear() const;

private:
    struct Impl;
    explicit RateConverter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

} // namespace capture
