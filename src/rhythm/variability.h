#pragma once

#include "rhythm/beathistory.h"

#include <cstddef>
#include <optional>
#include <span>

namespace rhythm {

// Time-domain heart-rate variability of a run of R-R intervals (ms), as the Task Force of
// the ESC and NASPE defined them (Circulation 93:1043-1065, 1996). Every interval counts:
// the monitor does not tell normal beats from others, so these are of all beats, not
// strictly "NN" intervals.
struct Variability {
    std::size_t intervals = 0;
    // The standard deviation of the intervals (ms), with n - 1: needs two.
    std::optional<double> sdnnMs;
    // The root mean square of successive differences (ms): needs two intervals.
    std::optional<double> rmssdMs;
    // The share of successive differences larger than 50 ms, in %: needs two intervals.
    std::optional<double> pnn50;
};

Variability variability(std::span<const double> intervalsMs);

// What a stretch of the history says: the beats in it, the rates shown with them, the
// mean rate its intervals give, and their variability.
struct Summary {
    std::size_t beats = 0;
    std::optional<double> minRate, maxRate; // of the rates shown, per minute
    std::optional<double> meanRate;         // 60,000 / the mean interval
    Variability variability;
};

// The beats at or after `fromMs` up to and including `toMs`; an interval counts when its
// beat does.
Summary summarize(const BeatHistory& history, double fromMs, double toMs);

} // namespace rhythm
