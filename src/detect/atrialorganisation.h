#pragma once

// detect::AtrialOrganisation: how periodic the atrial activity between beats is, the
// evidence that tells atrial flutter (and its F waves) from fibrillation's f waves.

#include "detect/qrsfilter.h"

#include <array>
#include <cstdint>
#include <span>

namespace detect {

// Atrial flutter's F waves come 200 to 350 times a minute, one like the next; fibrillation's
// f waves differ in size, form and spacing. Neither stands in a fixed relation to the QRS
// under a varying block, so the P-wave presence (atrialactivity.h) reads both as absent;
// their periodicity does not. So each beat gets the highest normalised autocorrelation, at
// lags of 150 to 300 ms, of the atrial activity in the last 1.2 s before its QRS: close to 1
// for flutter, low for fibrillation and for sinus rhythm (one P wave per beat, nothing
// between).
// The atrial activity is the 300 Hz level with the ventricles' part taken out, as the field
// extracts it (average beat subtraction: Slocum, Sahakian and Swiryn 1992; Stridh and Sörnmo,
// IEEE TBME 48:105, 2001): a running mean of the N beats' ST-T (120 to 600 ms after the R
// peak, from the level 80 ms before it) is subtracted after every beat, and the QRS itself
// (80 ms before to 120 ms after each R peak), where the mean beat would leave a large residue,
// is left out of the sums. So every beat's stretch counts, however short its R-R interval.
// Each run of kept samples loses its least-squares line (baseline wander) and runs shorter
// than kShortestRun are left out.
// Owned by the detector's thread; no allocation, lock or exception.
class AtrialOrganisation {
public:
    static constexpr int kBefore = 24;      // samples at 300 Hz: the QRS left out before R
    static constexpr int kAfter = 36;       // and after it
    static constexpr int kTTo = 180;        // the mean ST-T ends 600 ms after the R peak
    static constexpr int kSpan = 360;       // 1.2 s of atrial activity before each QRS
    static constexpr int kShortestLag = 22; // samples at 150 Hz: 147 ms
    static constexpr int kLongestLag = 45;  // 300 ms
    static constexpr int kShortestRun = 30; // 100 ms of kept samples
    static constexpr int kFewestPairs = 45; // sample pairs (at 150 Hz) behind an autocorrelation
    static constexpr int kLearnBeats = 4;   // N beats taught before any measure
    static constexpr double kTemplateWeight = 0.125;
    static constexpr int kHeld = 512;

    // The beat whose R peak lies at sample `centre` of a level series of which `held` holds
    // the samples from index `heldFirst` on (at most kHeld): its organisation, -1 to 1, NaN
    // where too little atrial activity lies before it or the mean beat is not taught yet.
    // `type`: its class (N beats teach the mean beat). Beats come in order.
    float beat(std::span<const double> held, std::uint64_t heldFirst, std::uint64_t centre,
               char type) noexcept;

    // The same for the beat whose R peak lies at `position` (signal time at 300 Hz, as
    // BeatFinder gives it), `now` the filters' newest sample index.
    float beat(const QrsFilter& filter, double position, std::uint64_t now, char type) noexcept;

private:
    static constexpr int kT = kTTo - kAfter;
    static constexpr int kPeaks = 8; // enough R peaks for kSpan at any rate the finder allows

    void teach(std::span<const double> held, std::uint64_t heldFirst, std::uint64_t until) noexcept;
    // The highest autocorrelation of the residue at lags lag to lag + B - 1, -2 where none
    // has enough pairs.
    template <int B> double bestOf(int lag) const noexcept;
    static constexpr int kLagBlock = 4;

    std::array<double, kT> shape{};            // the mean ST-T, from the level 80 ms before R
    std::array<int, kT> taughtAt{};            // beats taught, per sample of it
    std::array<std::uint64_t, kPeaks> peaks{}; // the last R peaks, newest at (last - 1) % kPeaks
    std::array<char, kPeaks> types{};
    int peakCount = 0;
    std::array<double, kHeld> buffer{};  // the filter's level, copied once a beat
    std::array<double, kSpan> residue{}; // the atrial activity of the beat measured
    std::array<bool, kSpan> kept{};
    // The residue at 150 Hz for the sums, and its squares; where a sample is left out all
    // four are 0.
    static constexpr int kHalfSpan = kSpan / 2;
    std::array<double, kHalfSpan> half{};
    std::array<double, kHalfSpan> square{};
    std::array<double, kHalfSpan> mask{};
    std::array<int, kHalfSpan> keptPair{};
};

} // namespace detect
