#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ecgtrace {

// The 44,100 Hz input brought down to the trace's 500 Hz, in two stages:
//  1. a fourth-order cascaded integrator-comb (CIC) decimator by 9, to 4,900 Hz: four
//     additions per input sample and no multiplication; whatever folds into 0..250 Hz
//     comes from within 250 Hz of a multiple of 4,900 Hz and is at least 100 dB down, and
//     its droop at 150 Hz is 0.05 dB;
//  2. a polyphase windowed-sinc FIR (Blackman, 1,351 taps at the 24,500 Hz of 4,900 Hz
//     taken up by 5) taken down by 49: 4,900 x 5 / 49 = 500. Its band is flat to 150 Hz (a
//     diagnostic ECG's), half its height at 200 Hz and 74 dB down from 250 Hz (the new
//     Nyquist frequency) on, so neither mains harmonics nor hiss fold into the trace.
// Output sample n stands for input sample 88.2 n - kDelay (kDelay counts both stages' delay,
// about 28 ms). Results are rounded and held to 16 bits.
//
// Used by one thread at a time (the capture thread); process() allocates, locks and logs
// nothing. Construction allocates its tables once.
class TraceDecimator {
public:
    static constexpr int kInputRate = 44100;
    static constexpr int kOutputRate = 500;
    static constexpr int kCicFactor = 9;
    static constexpr int kUp = 5;
    static constexpr int kDown = 49;
    static constexpr int kTaps = 1351;
    // In input samples: the CIC's 16, and the FIR's 675 at 24,500 Hz (1,215 input samples)
    // less the 8 by which a CIC output leads the end of its block.
    static constexpr std::int64_t kDelay = 1223;

    TraceDecimator();

    // Input sample `sample` (counted from the first fed) as an output index, rounded.
    static std::uint64_t outputIndexOf(std::uint64_t sample)
    {
        return std::uint64_t((double(sample + kDelay) * kOutputRate) / kInputRate + 0.5);
    }

    // Calls out(std::int16_t) for each output sample completed by these input samples.
    template <class Out> void process(const std::int16_t* in, std::size_t count, Out&& out)
    {
        for (std::size_t k = 0; k < count; ++k) {
            i1 += std::uint64_t(std::int64_t(in[k]));
            i2 += i1;
            i3 += i2;
            i4 += i3;
            if (++phase < kCicFactor)
                continue;
            phase = 0;
            std::uint64_t d = i4;
            for (std::uint64_t& c : combs) {
                const std::uint64_t next = d - c;
                c = d;
                d = next;
            }
            addMiddle(double(std::int64_t(d)));
            while (ready())
                out(next());
        }
    }

private:
    static constexpr std::size_t kHistory = 512; // >= the taps of a phase (271), a power of 2

    void addMiddle(double value)
    {
        middleAt = (middleAt + 1) & (kHistory - 1);
        history[middleAt] = history[middleAt + kHistory] = value;
        ++middleCount;
    }
    // Output n needs middle sample (49 n - p) / 5, p = 49 n mod 5.
    bool ready() const { return (kDown * outputs) / kUp < middleCount; }
    std::int16_t next();

    std::uint64_t i1 = 0, i2 = 0, i3 = 0, i4 = 0; // integrators, at 44,100 Hz, wrapping
    std::array<std::uint64_t, 4> combs{};         // the combs' delayed inputs, at 4,900 Hz
    int phase = 0;
    std::vector<double> history;         // 4,900 Hz samples, twice over so a phase reads in one run
    std::size_t middleAt = kHistory - 1; // of the newest
    std::uint64_t middleCount = 0;
    std::uint64_t outputs = 0;
    std::array<std::vector<double>, kUp> phases; // taps of each phase, newest sample first
};

} // namespace ecgtrace
