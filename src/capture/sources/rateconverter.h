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
// The converter: where the input is at least 4 times slower than 44,100 Hz (11,025 Hz or
// less, every electrocardiogram), libsamplerate's linear interpolation. Its images of a
// signal below a fifth of the input's rate are at least 33 dB down and its droop there
// under 0.6 dB, and it costs a few operations a sample where the sinc converter costs
// hundreds. Faster inputs, and any that must be lowered in rate, go through the sinc
// converter (SRC_SINC_FASTEST), whose filter keeps a fast input's high notes from folding
// down into the band of the heart.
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
    // Whether the input is converted with linear interpolation.
    bool linear() const;

private:
    struct Impl;
    explicit RateConverter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

// The sample of a float with full scale at +-1: x 32,768, rounded, clipped.
std::int16_t floatToSample(float v);

} // namespace capture
