/*
 * Computes the coefficients of a notch or a high-pass and can set a section at rest on a constant
 * input. Both go through the private constructor, which divides by a0 once so that running the
 * section need not.
 */
#include "capture/dsp/biquad.h"

#include <cmath>
#include <numbers>

namespace capture {

Biquad::Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
    : b0(b0 / a0), b1(b1 / a0), b2(b2 / a0), a1(a1 / a0), a2(a2 / a0)
{
}

Biquad Biquad::notch(double hz, double q, double sampleRate)
{
    const double w0 = 2 * std::numbers::pi * hz / sampleRate;
    const double alpha = std::sin(w0) / (2 * q);
    const double cosW0 = std::cos(w0);
    return Biquad(1, -2 * cosW0, 1, 1 + alpha, -2 * cosW0, 1 - alpha);
}

Biquad Biquad::highPass(double hz, double q, double sampleRate)
{
    const double w0 = 2 * std::numbers::pi * hz / sampleRate;
    const double alpha = std::sin(w0) / (2 * q);
    const double cosW0 = std::cos(w0);
    return Biquad((1 + cosW0) / 2, -(1 + cosW0), (1 + cosW0) / 2, 1 + alpha, -2 * cosW0, 1 - alpha);
}

void Biquad::settle(double x)
{
    // The response to a constant: x times the gain at 0 Hz, (b0 + b1 + b2) / (1 + a1 + a2).
    const double y = x * (b0 + b1 + b2) / (1 + a1 + a2);
    // With both past inputs and outputs equal, a further x gives y again: x = 1000 holds a notch
    // at 1000 and a high-pass at 0.
    x1 = x2 = x;
    y1 = y2 = y;
}

} // namespace capture
