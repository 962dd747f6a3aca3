#pragma once

// detect::QrsDetector: finds heart beats (QRS complexes) in a stream of 44,100 Hz 16-bit
// samples of an electrocardiogram, as it is recorded.
//
// Built on:
//  - J. Pan, W. J. Tompkins, "A real-time QRS detection algorithm", IEEE Trans. Biomed.
//    Eng. 32(3):230-236, 1985: a band-pass to the QRS's band (theirs 5 to 15 Hz, here about
//    8 to 19 Hz, taken on the slope), slope, squaring, moving-window integration, adaptive
//    signal and noise levels with a threshold between them, a 200 ms refractory time, T
//    waves told apart by their slope, a lowered threshold when a beat is overdue.
//  - P. S. Hamilton, W. J. Tompkins, "Quantitative investigation of QRS detection rules
//    using the MIT/BIH arrhythmia database", IEEE Trans. Biomed. Eng. 33(12):1157-1165,
//    1986: peak picking on the integrated signal, the threshold's coefficient.
//  - P. S. Hamilton, "Open source ECG analysis", Computers in Cardiology 29:101-104, 2002:
//    comparing each beat with a template of the recent beats; here the template is the
//    slope around the R peak, and in noise a peak unlike it is taken for noise when it
//    comes early and is not tall, while one very like it is kept however early; of a beat
//    and a larger peak right after it, the beat wins when the larger one's shape is the
//    opposite of the beats' (an artefact's swing).
//  - E. B. Hogenauer, "An economical class of digital filters for decimation and
//    interpolation", IEEE Trans. ASSP 29(2):155-162, 1981: the decimator.
// and changed for this use: the work is done at 300 Hz, where moving sums null 50 and
// 60 Hz exactly; the R peak is the largest excursion from the local baseline, either
// polarity; the classic search-back is replaced by decisions within a fixed delay (a beat
// cannot be reported long after its peak), with a lowered threshold for overdue beats and
// levels that sink while no beat comes; in noise, nothing sooner than 0.45 of the mean R-R
// interval after a beat is a beat (premature beats come later than that).

#include "detect/beat.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace detect {

// Streaming and causal. Two entries, one per stream: process() takes the sound card's
// 44,100 Hz samples and decimates them to the working rate itself; processWorking() takes
// samples already at the working rate (kWorkingRate), resampled once from a record's own
// rate, in the same units (input LSB at the 16-bit scale, not rounded). Either way a beat's
// R peak is counted in 44,100 Hz samples from the first sample fed: at the working rate,
// sample j stands for 44,100 Hz sample 147 j. A detector takes one of the two streams only.
// Feed it the samples in order, in blocks of any size: the beats do
// not depend on how the stream is cut. Each beat is reported once, at most 300 ms after its
// R peak (counted in samples fed; a block's beats come out during the call that feeds it).
// It learns for a second from the first sign of a heart beat and reports nothing
// before. Silence (zeros or any constant) gives no beats. Deterministic: the same samples
// give the same beats.
//
// Owned by one thread at a time, the capture thread in the program. process() does not
// allocate, lock, log or throw; construction allocates once.
//
// Each beat comes with its class (Beat::type, see beatclassifier.h), decided when it is
// reported.
struct Tuning;
class QrsFilter;

class QrsDetector {
public:
    // With the detector's own constants (Tuning's defaults). `sourceRate`: the rate the
    // input was sampled at before it was brought to 44,100 Hz (a record's own rate); a
    // pacing spike is believed only in sources of 360 Hz and above
    // (BeatClassifier::kSpikeRate).
    explicit QrsDetector(double sourceRate = kInputRate);
    // With other constants, for the benchmarks that search them (detect/tuning.h). The
    // values must lie within the ranges its fixed buffers hold (the filters' lengths up to
    // 64 samples at 300 Hz); the program itself uses the defaults.
    explicit QrsDetector(const Tuning& tuning, double sourceRate = kInputRate);
    ~QrsDetector();
    QrsDetector(const QrsDetector&) = delete;
    QrsDetector& operator=(const QrsDetector&) = delete;

    // Takes the next samples; onBeat is called for each beat they settle, in time order.
    void process(std::span<const std::int16_t> samples, BeatCallback onBeat) noexcept;

    // The working rate: samples a second that processWorking() takes.
    static constexpr int kWorkingRate = 300;

    // Takes the next samples at the working rate, in input LSB (full scale +-32,768).
    void processWorking(std::span<const float> samples, BeatCallback onBeat) noexcept;

    // Beside processWorking(): the record's own values at `sourceRate`, before they were
    // resampled, in the same units, for the pacing spikes the resampling smooths away. Each
    // block is fed before the working values made from it (as a RecordReader's own-rate
    // observer gives them), at most 50 s of them ahead. Optional; without them, a record's
    // paced beats are classed by shape alone.
    void processOwnRate(std::span<const float> values);

    // The stream has ended (the end of a file): decides the beats still pending, as if the
    // signal had stayed at its last value for another 300 ms. The detector is done then:
    // later calls of process() take nothing. Allocates nothing either.
    void finish(BeatCallback onBeat) noexcept;

    // Whether each beat gets its atrial measures (Beat::pWave and Beat::organisation, for
    // the rhythm's fibrillation), on unless turned off; off, they are NaN and the beats and
    // their classes are the same. Set before the first sample.
    void setAtrialMeasures(bool on) noexcept;

    // For the benchmark that searches the classifier's constants (bench/classtune, through
    // detect's private headers): called at each beat right after the detector classified it,
    // with what the classifier read: the filters, the beat's R peak in signal time at 300 Hz,
    // the filters' newest sample index and the beat's input sample (BeatClassifier::classify's
    // arguments), and the class given. Set before the first sample; the program sets none.
    using ClassifyObserver =
        std::function<void(const QrsFilter& filter, double position, std::uint64_t now,
                           std::uint64_t inputPeak, char type)>;
    void setClassifyObserver(ClassifyObserver observer);

    // Samples fed so far, in 44,100 Hz samples (147 for each at the working rate).
    std::uint64_t samplesFed() const noexcept;

    // How noisy the signal looks to it now: the level of the peaks it takes for noise over
    // that of the beats' peaks (a clean ECG well under 0.1, noise as tall as the beats 1
    // and more); -1 while it learns. Reading it changes no decision. Same thread as
    // process().
    double noiseRatio() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace detect
