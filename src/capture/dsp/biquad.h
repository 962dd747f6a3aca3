#pragma once

namespace capture {

// One second-order section with the coefficients of Robert Bristow-Johnson's audio EQ
// cookbook, run in direct form I in double precision. At 44,100 Hz the poles of a mains
// notch or of a high-pass below 1 Hz lie within 1e-5 of the unit circle; direct form I in
// double keeps them stable and the rounding far below one sample step.
class Biquad {
public:
    // A notch at hz: gain 0 there and 1 far from it; q is hz over the -3 dB bandwidth.
    static Biquad notch(double hz, double q, double sampleRate);
    // A high-pass with its -3 dB corner at hz (for q = 1/sqrt(2), Butterworth).
    static Biquad highPass(double hz, double q, double sampleRate);

    // Sets the state as if x had been the input forever, so that a signal starting away
    // from zero gives no step at its start.
    void settle(double x);

    double process(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    Biquad(double b0, double b1, double b2, double a0, double a1, double a2);

    double b0, b1, b2, a1, a2; // normalised: a0 is 1
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

} // namespace capture
