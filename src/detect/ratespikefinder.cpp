#include "detect/ratespikefinder.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace detect {

namespace {

constexpr double kWorkingRate = 300;
// The jump back is looked for this long before and after the jump (s): a spike's rise has
// its fall after it, its fall its rise before.
constexpr double kAheadSeconds = 4.0 / 360;
// A jump belongs to the largest jump's rise while at least this fraction as steep.
constexpr float kRiseShare = 0.25f;

std::uint64_t slotOf(std::uint64_t i, double rate)
{
    return std::uint64_t(std::floor(double(i) * kWorkingRate / rate));
}

} // namespace

RateSpikeFinder::RateSpikeFinder(double rate)
    : rate(rate > 0 ? rate : kWorkingRate),
      ahead(std::uint64_t(std::clamp(std::lround(kAheadSeconds * this->rate), 1L, 31L)))
{
    if (this->rate == std::floor(this->rate) && this->rate < 1e9)
        wholeRate = std::uint64_t(this->rate);
}

std::uint64_t RateSpikeFinder::firstOf(std::uint64_t slot) const noexcept
{
    // For a whole number of samples a second, floor(i x 300 / rate) in doubles is the
    // integers' quotient (i x 300 is exact, and a quotient short of a whole number falls
    // short by at least 1 / rate, far more than its rounding): the bound in integers.
    if (wholeRate > 0)
        return (slot * wholeRate + std::uint64_t(kWorkingRate) - 1) / std::uint64_t(kWorkingRate);
    // Otherwise from the nearest guess, then exactly as slotOf() rounds.
    auto i = std::uint64_t(std::max(0.0, std::ceil(double(slot) * rate / kWorkingRate)));
    while (i > 0 && slotOf(i - 1, rate) >= slot)
        --i;
    while (slotOf(i, rate) < slot)
        ++i;
    return i;
}

void RateSpikeFinder::process(std::span<const float> values)
{
    if (values.empty())
        return;
    if (ownRing.empty()) {
        // The own values of kSlots slots, and the turn's reach either side (the
        // excursion's runs up to 3 x `ahead` beyond the jump back's `ahead`).
        const auto need =
            std::uint64_t(std::ceil(double(kSlots + 2) * rate / kWorkingRate)) + 8 * ahead + 4;
        ownRing.assign(std::bit_ceil(need), 0.0f);
        ownMask = ownRing.size() - 1;
    }
    // Only the newest ring's worth of a long block can be asked for.
    if (values.size() > ownRing.size()) {
        seen += values.size() - ownRing.size();
        values = values.last(ownRing.size());
    }
    for (const float v : values)
        ownRing[seen++ & ownMask] = v;
}

std::uint64_t RateSpikeFinder::slots() const noexcept
{
    // Own sample i is judged once its `ahead` followers are in; the first 1 + ahead never
    // are (the turn would reach before the record's start). The slot of the newest judged
    // sample is the one still open.
    if (seen < 2 * ahead + 2)
        return 0;
    const std::uint64_t newest = seen - 1 - ahead;
    return wholeRate > 0 ? newest * std::uint64_t(kWorkingRate) / wholeRate : slotOf(newest, rate);
}

RateSpikeFinder::Slot RateSpikeFinder::slot(std::uint64_t index) const noexcept
{
    const std::uint64_t from = std::max(firstOf(index), ahead + 1);
    const std::uint64_t to = std::max(firstOf(index + 1), ahead + 1);
    Slot slot;
    if (from >= to) {
        // A slot between two slow samples (or before the first judged) holds the value
        // before the next judged sample.
        slot.low = slot.high = value(to - 1);
        return slot;
    }
    slot.low = slot.high = value(from);
    for (std::uint64_t i = from; i < to; ++i) {
        const float v = value(i);
        slot.low = std::min(slot.low, v);
        slot.high = std::max(slot.high, v);
        const float jump = std::fabs(v - value(i - 1));
        if (jump > slot.jump) {
            slot.jump = jump;
            slot.at = i;
        }
    }
    return slot;
}

RateSpikeFinder::Turn RateSpikeFinder::turn(const Slot& slot) const noexcept
{
    Turn t;
    if (!(slot.jump > 0))
        return t;
    const std::uint64_t i = slot.at;
    const float way = std::copysign(1.0f, value(i) - value(i - 1));
    const auto step = [&](std::uint64_t j) { return way * (value(j) - value(j - 1)); };
    // The steepest jump back before the largest jump and after it (the first such).
    float before = 0, after = 0;
    std::uint64_t beforeAt = i, afterAt = i;
    for (std::uint64_t j = i - ahead; j < i; ++j)
        if (-step(j) > before) {
            before = -step(j);
            beforeAt = j;
        }
    for (std::uint64_t j = i + 1; j <= i + ahead; ++j)
        if (-step(j) > after) {
            after = -step(j);
            afterAt = j;
        }
    t.back = std::max(before, after);
    t.follows = after > 0 && after >= before;
    const std::uint64_t backAt = t.follows ? afterAt : beforeAt;
    const float least = kRiseShare * slot.jump;
    std::uint64_t from = i, to = i;
    while (from > i - ahead && step(from - 1) > least)
        --from;
    while (to < i + ahead && step(to + 1) > least)
        ++to;
    t.rise = way * (value(to) - value(from - 1));
    if (t.back > least) {
        // The excursion's runs, further than the rise's reach: a slow R wave's runs are long.
        // The ring holds 8 x `ahead` values before the oldest slot's (process()); a slot is
        // complete once `ahead` values follow it.
        const std::uint64_t reach = 3 * ahead;
        const std::uint64_t newest = seen - 1;
        const auto runOf = [&](std::uint64_t at, float sign, std::uint64_t* first,
                               std::uint64_t* last) {
            *first = *last = at;
            while (*first + reach > i && *first > 1 && sign * step(*first - 1) > least)
                --*first;
            while (*last < i + reach && *last < newest && sign * step(*last + 1) > least)
                ++*last;
        };
        std::uint64_t riseFirst, riseLast, backFirst, backLast;
        runOf(i, 1, &riseFirst, &riseLast);
        runOf(backAt, -1, &backFirst, &backLast);
        t.lasts = double(std::max(riseLast, backLast) - std::min(riseFirst, backFirst) + 1) / rate;
    }
    return t;
}

} // namespace detect
