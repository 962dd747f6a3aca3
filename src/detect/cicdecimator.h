#pragma once

// Decimation of the 44,100 Hz input to 300 Hz, the rate the detector works at.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace detect {

// A third-order cascaded integrator-comb (CIC) decimator by 147: 44,100 Hz in, 300 Hz out.
//
// Why a CIC: it costs three integer additions per input sample and no multiplication,
// which keeps the whole detector near 1 ns per sample; a polyphase FIR with the same
// rejection would need a few hundred taps, several multiply-adds per input sample. Its
// response, sinc(f / 300 Hz)^3, has triple zeros on every multiple of 300 Hz, so whatever
// would fold into the detector's band (up to about 40 Hz) comes from within 40 Hz of a
// multiple of 300 Hz, attenuated by at least 49 dB; the droop in the band is under 1 dB at
// 20 Hz. Everything above 150 Hz that folds less attenuated lands above 40 Hz and is
// removed by the detector's own low-pass, and mains harmonics fold onto multiples of 50 or
// 60 Hz, which that low-pass nulls.
//
// Exact: the integrators wrap in unsigned 64-bit arithmetic and the combs undo the wrap,
// so each output is the exact integer sum of the input weighted by the impulse response
// (gain kGain, up to 1.1e11 in magnitude), whatever the stream's length.
class CicDecimator {
public:
    static constexpr int kFactor = 147;
    static constexpr std::int64_t kGain = std::int64_t(kFactor) * kFactor * kFactor;
    // The impulse response is 3 x 146 + 1 = 439 samples long: output m (from 0), made when
    // input sample 147 m + 146 arrives, is centred on input sample 147 m + 146 - 219.
    static constexpr std::int64_t kCentreOffset = kFactor - 1 - 3 * (kFactor - 1) / 2;
    // Outputs before this one have not seen a whole impulse response of input.
    static constexpr std::uint64_t kFirstWhole = 2;

    // Calls out(std::int64_t) for each output sample completed by these input samples.
    template <class Out> void process(const std::int16_t* in, std::size_t count, Out&& out)
    {
        std::uint64_t a = i1, b = i2, c = i3;
        while (count > 0) {
            const std::size_t run = std::min<std::size_t>(count, std::size_t(kFactor - phase));
#pragma GCC unroll 16
            for (std::size_t k = 0; k < run; ++k) {
                a += std::uint64_t(std::int64_t(in[k]));
                b += a;
                c += b;
            }
            in += run;
            count -= run;
            phase += int(run);
            if (phase == kFactor) {
                phase = 0;
                const std::uint64_t d1 = c - c1;
                c1 = c;
                const std::uint64_t d2 = d1 - c2;
                c2 = d1;
                const std::uint64_t d3 = d2 - c3;
                c3 = d2;
                out(std::int64_t(d3));
            }
        }
        i1 = a;
        i2 = b;
        i3 = c;
    }

private:
    std::uint64_t i1 = 0, i2 = 0, i3 = 0; // integrators, at 44,100 Hz
    std::uint64_t c1 = 0, c2 = 0, c3 = 0; // the combs' delayed inputs, at 300 Hz
    int phase = 0;                        // input samples into the current output
};

} // namespace detect
