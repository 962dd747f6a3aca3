#pragma once

// A made-up 44,100 Hz signal as integer values at the detector's working rate, for the
// tests of the decisions a run at a time: each 147 samples summed and scaled to the gain of
// the sound card's decimator (a box car standing in for it: these tests compare forms of
// the same decisions, not the decimator).

#include "detect/cicdecimator.h"

#include <cstdint>
#include <vector>

namespace detect::test {

inline std::vector<std::int64_t> workingValues(const std::vector<std::int16_t>& in)
{
    std::vector<std::int64_t> out;
    for (std::size_t at = 0; at + 147 <= in.size(); at += 147) {
        std::int64_t sum = 0;
        for (std::size_t k = 0; k < 147; ++k)
            sum += in[at + k];
        out.push_back(sum * (CicDecimator::kGain / 147));
    }
    return out;
}

} // namespace detect::test
