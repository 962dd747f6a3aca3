#pragma once

// The R peak's sample: where the level stands furthest from its own moving average.

#include "detect/qrsfilter.h"

#include <cstddef>
#include <cstdint>

namespace detect {

// The sample among `from` to `at` (at most kMostSpan of them) at which the filter's level
// lies furthest, either way, from its own centred moving average over 2 kHalf + 1 samples
// (200 ms; cut at sample 0 and at `now`, the newest), refined by a parabola through it and
// its neighbours: a fractional filter sample index. The average follows wander and DC but
// hardly the QRS.
//
// Each average is the sum of its levels in index order, divided by how many, as one would
// by hand: that rounding decides between near-equal samples. Only the samples whose exact
// excursion (from the level's integer sums) comes within a bound of that rounding of the
// largest are summed so; the bound covers every rounding of both, so the sample found and
// its parabola are those of summing every sample's average, to the last bit.
class DetrendedPeak {
public:
    static constexpr std::uint64_t kHalf = 30;
    static constexpr std::size_t kMostSpan = 129;

    static double find(const QrsFilter& filter, std::uint64_t from, std::uint64_t at,
                       std::uint64_t now);

    // The excursion at sample `i` as summed in index order: what find() compares.
    static double excursion(const QrsFilter& filter, std::uint64_t i, std::uint64_t now);
};

} // namespace detect
