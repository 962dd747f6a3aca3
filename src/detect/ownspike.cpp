#include "detect/ownspike.h"

#include <algorithm>
#include <array>

namespace detect {

namespace {

// From 150 ms before the R peak to 30 ms after it, in slots (a spike is often the peak
// itself) ...
constexpr std::uint64_t kBefore = 45;
constexpr std::uint64_t kAfter = 9;
// ... weighed against the beat within 100 ms of the peak.
constexpr std::uint64_t kAround = 30;

} // namespace

OwnSpike ownSpikeNear(const RateSpikeFinder& finder, std::uint64_t peak, std::uint64_t apart)
{
    OwnSpike s;
    const std::uint64_t have = finder.slots();
    if (have == 0)
        return s;
    const std::uint64_t oldest =
        have > RateSpikeFinder::kSlots ? have - RateSpikeFinder::kSlots : 0;
    const auto first = [&](std::uint64_t back) {
        return std::max(oldest, peak > back ? peak - back : 0);
    };
    // Each slot of both windows worked out once: the spike's window lies within the span's
    // but for its older end (kBefore > kAround, kAfter < kAround).
    const std::uint64_t from = first(kBefore);
    const std::uint64_t to = std::min(peak + kAround, have - 1);
    std::array<RateSpikeFinder::Slot, kBefore + kAround + 1> slots;
    for (std::uint64_t k = from; k <= to; ++k)
        slots[k - from] = finder.slot(k);
    const std::uint64_t last = std::min(peak + kAfter, have - 1);
    for (std::uint64_t k = from; k <= last; ++k)
        if (const RateSpikeFinder::Slot& slot = slots[k - from]; slot.jump > s.spike.jump) {
            s.spike = slot;
            s.at = k;
        }
    if (!(s.spike.jump > 0))
        return s;
    s.turn = finder.turn(s.spike);
    float low = s.spike.low, high = s.spike.high;
    for (std::uint64_t k = first(kAround); k <= to; ++k) {
        const RateSpikeFinder::Slot& slot = slots[k - from];
        if (k + apart < s.at || k > s.at + apart)
            s.other = std::max(s.other, slot.jump);
        low = std::min(low, slot.low);
        high = std::max(high, slot.high);
    }
    s.span = high - low;
    return s;
}

bool isPacingSpike(const OwnSpike& s, const PaceRule& rule) noexcept
{
    return s.spike.jump > 0 && s.turn.back >= rule.back * s.spike.jump &&
           s.spike.jump >= rule.steep * s.other && s.turn.rise <= rule.share * s.span &&
           (s.turn.follows || !rule.leads) && s.turn.lasts <= rule.lasts;
}

} // namespace detect
