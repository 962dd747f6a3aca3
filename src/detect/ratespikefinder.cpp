#include "detect/ratespikefinder.h"

#include <algorithm>
#include <cmath>

namespace detect {

namespace {

constexpr double kWorkingRate = 300;
// The jump back is looked for this long before and after the jump (s): a spike's rise has
// its fall after it, its fall its rise before.
constexpr double kAheadSeconds = 4.0 / 360;
// A jump belongs to the largest jump's rise while at least this fraction as steep.
constexpr float kRiseShare = 0.25f;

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
            if (currentEmpty) // a slot between two slow samples: the signal held
                current.low = current.high = recent[i - 1];
            done.push(current);
            current = {};
            currentEmpty = true;
            ++currentSlot;
        }
        const float value = recent[i];
        current.low = currentEmpty ? value : std::min(current.low, value);
        current.high = currentEmpty ? value : std::max(current.high, value);
        currentEmpty = false;
        const float jump = recent[i] - recent[i - 1];
        if (std::fabs(jump) > current.jump) {
            const float way = std::copysign(1.0f, jump);
            const auto step = [&](std::uint64_t j) { return way * (recent[j] - recent[j - 1]); };
            current.jump = std::fabs(jump);
            current.back = 0;
            for (std::uint64_t j = i - ahead; j <= i + ahead; ++j)
                current.back = std::max(current.back, -step(j));
            std::uint64_t from = i, to = i;
            while (from > i - ahead && step(from - 1) > kRiseShare * current.jump)
                --from;
            while (to < i + ahead && step(to + 1) > kRiseShare * current.jump)
                ++to;
            current.rise = way * (recent[to] - recent[from - 1]);
        }
    }
}

} // namespace detect
