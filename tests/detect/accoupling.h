#pragma once

// A sound card's AC coupling, for the tests and the scoring tool: what its input
// capacitor does to the electrodes' signal.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace detect::test {

// A first-order high-pass (an RC differentiator) at `corner` Hz on 44,100 Hz 16-bit
// samples, rounded back to 16 bits. Below the corner it passes roughly the derivative of
// the signal, which is what a QRS detector behind such a card sees.
class AcCoupling {
public:
    explicit AcCoupling(double corner = 20.0)
        : alpha(1.0 / (1.0 + 2.0 * std::numbers::pi * corner / 44100.0))
    {
    }

    std::int16_t operator()(std::int16_t in)
    {
        out = alpha * (out + double(in) - previous);
        previous = double(in);
        return std::int16_t(std::lrint(std::clamp(out, -32768.0, 32767.0)));
    }

private:
    double alpha;
    double previous = 0; // the input before, LSB
    double out = 0;      // the output before, unrounded
};

} // namespace detect::test
