#pragma once

// What a record's own samples show of a pacing spike about one beat, and the rule that
// takes it for a pacemaker's pulse (BeatClassifier's '/').

#include "detect/ratespikefinder.h"

#include <cstdint>

namespace detect {

// The rule's constants. The defaults are the classifier's; bench/pacetune searches them
// by cross-validation over the MIT-BIH records (see docs/performance.md).
struct PaceRule {
    // The spike at least this many times as steep as any other jump within 100 ms of the
    // R peak, "other" meaning more than `apart` slots (300 Hz periods) from the spike: its
    // own fall, up to 11 ms after its rise, is not "other".
    double steep = 1.5;
    std::uint64_t apart = 4;
    // A jump back at least this fraction as steep within 11 ms: a QRS's upstroke turns
    // slowly, a step never.
    double back = 0.3;
    // The spike's whole rise at most this fraction of the beat's span within 100 ms: a
    // pacemaker's pulse is followed by the ventricles' own complex, which reaches beyond
    // it, where a narrow R wave taken for a spike is itself the whole beat.
    double share = 0.9;
    // The jump back after the spike, not before it (RateSpikeFinder::Turn::follows), and the
    // whole excursion, rise and return, over within `lasts` seconds (Turn::lasts; infinite:
    // no bound). A recorder smears a pacemaker's pulse (0.1 to 2 ms) into a steep rise and a
    // return after it, both within a few samples; a narrow R wave taken for a spike rises
    // slowly over 6 or more samples at 360 Hz before the steep fall that is taken for it.
    bool leads = true;
    double lasts = 9.5 / 360;
};

// The steepest jump from 150 ms before a beat's R peak to 30 ms after it, and what the
// rule weighs it against. All in working units; zero where nothing was found.
struct OwnSpike {
    RateSpikeFinder::Slot spike; // the slot of the steepest jump
    std::uint64_t at = 0;        // that slot's index
    RateSpikeFinder::Turn turn;  // its jump back and its whole rise
    float span = 0;              // the beat's highest less lowest value within 100 ms
    // The steepest jump within 100 ms of the peak more than `apart` slots from the spike.
    float other = 0;
};

// The spike about the beat whose R peak lies in slot `peak`, from the slots the finder
// holds (those no older than RateSpikeFinder::kSlots, up to its newest completed one).
OwnSpike ownSpikeNear(const RateSpikeFinder& finder, std::uint64_t peak, std::uint64_t apart);

// Whether the rule takes `s` for a pacemaker's pulse.
bool isPacingSpike(const OwnSpike& s, const PaceRule& rule) noexcept;

} // namespace detect
