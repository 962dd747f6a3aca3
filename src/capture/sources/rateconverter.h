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
// The converter: libsamplerate's sinc converter (SRC_SINC_FASTEST) on its own for inputs
// from 2,756.25 Hz up, whose filter keeps a fast input's high notes from folding down
// into the band of the heart. A slower input (every electrocardiogram) is brought by the
// sinc converter to 2,756.25 Hz, a sixteenth of 44,100 Hz, and from there by linear
// interpolation: the sinc converter's cost is per sample it writes, so it costs a
// sixteenth of what it costs at 44,100 Hz, and linear interpolation from 16 times below
// costs a few operations a sample. Its images of anything below 150 Hz are then at least
// 25 dB down (36 dB below 40 Hz), where the signal itself is already faint, and its droop
// there is under 0.2 dB.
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

// The sample of a float with full scale at +-1: x 32,768, rounded, clipped.
std::int16_t floatToSample(float v);

} // namespace capture
