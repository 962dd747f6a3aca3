#pragma once

// detect::AtrialActivity: whether each beat has the patient's P wave before it, the atrial
// evidence that tells fibrillation from other irregular rhythms.

#include "detect/qrsfilter.h"

#include <array>
#include <cstdint>
#include <span>

namespace detect {

// P-wave presence, as Babaeizadeh, Gregg, Helfenbein, Lindauer and Zhou use it beside the
// R-R intervals ("Improvements in atrial fibrillation detection for real-time monitoring",
// J Electrocardiol 42:522, 2009): the correlation of the stretch before each QRS with a
// running template of that stretch. In sinus rhythm (and with atrial premature beats of a
// similar P) every beat has the same P wave at the same PR interval: close to 1. In atrial
// flutter the QRS follows an F wave at a nearly fixed delay, whatever the block, so the
// stretch repeats as well: high. In fibrillation the f waves are disorganised and stand in
// no fixed relation to the QRS: near 0.
// The stretch is the 300 Hz low-passed signal (QrsFilter's level, -3 dB at 19 Hz, which
// keeps P and f waves) from 300 ms to 80 ms before the R peak, its least-squares line taken
// out (the baseline and a previous T wave's slope) and scaled to unit norm. The template is
// the running mean of the N beats' stretches (1/8 of each new one), so a new P wave (a
// change of lead or rhythm) takes over within some 10 beats; any other beat (S, V, paced,
// unclassifiable), whose stretch is not the sinus P wave's, never teaches it.
// Owned by the detector's thread; no allocation, lock or exception.
class AtrialActivity {
public:
    static constexpr int kFrom = 90;            // samples at 300 Hz before the R peak
    static constexpr int kTo = 24;              // the stretch ends here before the peak
    static constexpr int kLength = kFrom - kTo; // 220 ms
    static constexpr int kLearnBeats = 4;       // N beats taught before any measure
    static constexpr double kTemplateWeight = 0.125;

    // The beat's P-wave presence from its stretch (oldest first), -1 to 1; NaN while the
    // template has been taught by fewer than kLearnBeats beats, or for a flat stretch.
    // `teaches`: the beat's P wave may teach the template (class N: an S beat's P wave comes
    // early and of another form, or hides in the T wave before it).
    float beat(std::span<const double, kLength> stretch, bool teaches) noexcept;

    // The same for the beat whose R peak lies at `position` (signal time at 300 Hz, as
    // BeatFinder gives it), `now` the filters' newest sample index, `type` its class; NaN
    // where the stretch is no longer (or not yet) held.
    float beat(const QrsFilter& filter, double position, std::uint64_t now, char type) noexcept;

private:
    std::array<double, kLength> shape{}; // the template, unit norm once taught
    int taught = 0;
};

} // namespace detect
