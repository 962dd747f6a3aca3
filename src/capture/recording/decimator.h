#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace capture {

// 16-bit samples brought from one rate down to a lower one through libsamplerate's sinc
// converter (SRC_SINC_FASTEST: a third of the cost of its medium quality, whose flat band
// would reach 210 Hz), whose low-pass is its anti-aliasing filter: from 44,100 to 500 Hz
// it passes the band to 150 Hz (a diagnostic ECG's) within a count of full scale, is 3 dB
// down at about 200 Hz, and leaves nothing of a tone from 250 Hz (the new Nyquist) on,
// so nothing above it folds back into the band. Output sample k stands for the time
// k / outputRate from the first input sample, with no delay. Results are rounded and
// clipped to 16 bits. Used by one thread (a recording's writer); allocates.
class Decimator {
public:
    Decimator(int inputRate, int outputRate);
    ~Decimator();
    Decimator(const Decimator&) = delete;
    Decimator& operator=(const Decimator&) = delete;

    // Appends to `out` what the input so far yields; the converter holds back the last
    // few input milliseconds until more come, or finish().
    void push(const std::int16_t* samples, std::size_t count, std::vector<std::int16_t>& out);
    // The end of the input: appends what the converter held back.
    void finish(std::vector<std::int16_t>& out);

    // The low-pass's corner (about 3 dB down) in Hz: what an EDF file's prefilter field
    // calls its low-pass.
    double passband() const;

private:
    void run(std::size_t inputCount, bool last, std::vector<std::int16_t>& out);

    struct State; // libsamplerate's
    std::unique_ptr<State> state;
    double ratio;
    int outputRate;
    std::vector<float> in;
    std::vector<float> converted;
};

} // namespace capture
