#pragma once

// The decisions: which peaks of the integrated slope are beats.

#include "detect/detrendedpeak.h"
#include "detect/history.h"
#include "detect/qrsfilter.h"
#include "detect/tuning.h"

#include <array>
#include <cstdint>

namespace detect {

// Finds the beats in the filters' output, one 300 Hz sample at a time. Positions are in
// signal time at 300 Hz: sample index of the filters' output less their delay, fractional.
class BeatFinder {
public:
    // A sample settles at most this many beats.
    static constexpr int kMaxPerStep = 2;
    // The shape compared between beats: the slope from this many samples before the R peak
    // to as many after (50 ms each way).
    static constexpr int kShapeHalf = 15;

    // The most samples an R peak is searched among: Tuning::window + slopeLag + 1, each at
    // most the 64 values QrsFilter keeps of its chain.
    static constexpr std::size_t kPinpointSpan = 129;
    static_assert(kPinpointSpan <= DetrendedPeak::kMostSpan);

    explicit BeatFinder(const Tuning& tuning);

    // Takes the integrated slope energy of the filters' sample `now`, and writes the
    // positions of the beats now certain to `found`, oldest first. Returns how many. The
    // filters may have run ahead of `now` by up to kAhead samples: nothing after it is read.
    int step(const QrsFilter& filter, double energy, std::uint64_t now,
             std::array<double, kMaxPerStep>& found);
    // The same over the energies of samples `first`, `first` + 1, ... (`count` of them), up to
    // and including the first sample that settles a beat: returns how many samples were
    // taken, and the beats that last one settled in `found` and `beats`. One call for a run
    // of samples, the step inlined in its loop.
    std::size_t step(const QrsFilter& filter, const double* energies, std::size_t count,
                     std::uint64_t first, std::array<double, kMaxPerStep>& found, int& beats);
    // How far the filters may run ahead of the decisions: what the decisions read back (at
    // most about 200 samples before `now`) stays within what the filters keep.
    static constexpr std::uint64_t kAhead = 64;

    // The levels its threshold lies between (the integrated slope's peaks of the beats and
    // of the rest), for a measure of the signal's noise; reading them changes nothing. 0
    // while it learns.
    double beatLevel() const { return learning ? 0 : signalLevel; }
    double restLevel() const { return learning ? 0 : noiseLevel; }

private:
    struct Candidate {
        double energy = 0;         // the peak of the integrated slope
        std::uint64_t at = 0;      // where that peak is (filter sample index)
        double position = 0;       // the R peak, signal time
        double steepest = 0;       // the largest |slope| within the QRS
        double deadline = 0;       // filter sample index by which it must be decided
        double match = 0;          // likeness to the recent beats' shape, -1 to 1 (1 until known)
        bool quickChecked = false; // whether it was looked at for an early decision
        std::array<double, 2 * kShapeHalf + 1> shape{}; // its slopes around the R peak, unit norm
    };

    void peak(const QrsFilter& filter, double energy, std::uint64_t at, std::uint64_t now,
              std::array<double, kMaxPerStep>& found, int& count);
    // The pending candidate, due: measured and decided, or counted as noise when it
    // foreruns a larger peak.
    void settle(const QrsFilter& filter, std::uint64_t now, std::array<double, kMaxPerStep>& found,
                int& count);
    // Whether decide() would count the candidate as noise whatever its measure (R peak,
    // shape): it then need not be measured.
    bool surelyNoise(const Candidate& c) const;
    // The first sample from `now` on at which step() would do more than pick peaks: a
    // pending candidate's deadline or quick look, or the levels' decay. Nothing but the
    // whole step changes what it depends on.
    std::uint64_t quietUntil(const QrsFilter& filter, std::uint64_t now) const;
    // step()'s peak picking alone over energies[k] to energies[end - 1] (sample `first` +
    // k onwards), up to the first sample that completes a peak: returns its k (or `end`),
    // that sample not taken.
    std::size_t pickPeaks(const double* energies, std::size_t k, std::size_t end,
                          std::uint64_t first);
    Candidate locate(const QrsFilter& filter, double energy, std::uint64_t at,
                     std::uint64_t now) const;
    double pinpoint(const QrsFilter& filter, const Candidate& c, std::uint64_t now) const;
    void measure(const QrsFilter& filter, Candidate& c, std::uint64_t now) const;
    // Whether the candidate is clearly a beat; if so, `measured` is it measured at `now`.
    bool clearlyABeat(const QrsFilter& filter, std::uint64_t now, Candidate& measured) const;
    bool beatBeforeArtefact(const QrsFilter& filter, std::uint64_t now) const;
    bool decide(const Candidate& c);
    void learnShape(const Candidate& c);
    void noise(double energy);
    double threshold() const;
    // The mean of the last R-R intervals, signal samples; one beat a second until known.
    // Read at every sample, so kept as it was made when the last interval came.
    double meanInterval() const { return meanIntervalNow; }
    double intervalsMean() const;
    void startLevels();

    Tuning tuning;

    // Peak picking.
    double peakValue = 0;
    std::uint64_t peakAt = 0;
    bool rising = false;

    // Learning: the peaks of the first seconds.
    bool learning = true;
    bool learnStarted = false;
    std::uint64_t learnEnd = 0;
    std::array<double, 64> learned{};
    int learnedCount = 0;

    // Levels of the integrated slope's peaks: beats and the rest.
    double signalLevel = 0;
    double noiseLevel = 0;

    bool pending = false;
    Candidate candidate;

    bool haveBeat = false;
    Candidate last;               // the last beat
    History<double, 8> intervals; // the last R-R intervals, signal samples
    double meanIntervalNow = double(kRate);

    // The recent beats' shape: a running mean of their unit-norm slopes around the R peak,
    // each aligned to it at its best lag; unit norm itself.
    std::array<double, 2 * kShapeHalf + 1> shape{};
    int shapeBeats = 0; // beats it has learnt from

    // How soon after its beat the last premature peak came, signal samples (-1: none yet).
    double prematureSince = -1;
};

} // namespace detect
