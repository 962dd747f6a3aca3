#include "detect/ratespikefinder.h"

#include <algorithm>
#include <cmath>

namespace detect {

namespace {

constexpr double kWorkingRate = 300;
// The jump back is looked for this long before and after the jump (s): a spike's rise has
// its fall after it, its fall its rise before.
constexpr double kAheadSeconds = 4.0 / 360;

} // namespace

RateSpikeFinder::RateSpikeFinder(double rate)
    : rate(rate > 0 ? rate : kWorkingRate),
      ahead(std::uint64_t(std::clamp(std::lround(kAheadSeconds * this->rate), 1L, 31L)))
{
}

void RateSpikeFinder::process(std::span<const float> values) noexcept
{
    for (const float v : values) {
        recent.push(v);
        ++seen;
        if (seen < 2 * ahead + 2)
            continue;
        const std::uint64_t i = seen - 1 - ahead; // the sample judged: its ahead is in
        const auto slot = std::uint64_t(std::floor(double(i) * kWorkingRate / rate));
        while (currentSlot < slot) {
            done.push(current);
            current = {};
            ++currentSlot;
        }
        const float jump = recent[i] - recent[i - 1];
        if (std::fabs(jump) > current.jump) {
            current.jump = std::fabs(jump);
            current.back = 0;
            for (std::uint64_t j = i - ahead; j <= i + ahead; ++j)
                current.back = std::max(current.back,
                                        std::copysign(1.0f, -jump) * (recent[j] - recent[j - 1]));
        }
    }
}

} // namespace detect
