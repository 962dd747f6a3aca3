#include "detect/atrialorganisation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace detect {
namespace {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// The least-squares line of x[from, to) taken out.
void detrend(std::span<double> x)
{
    const double n = double(x.size());
    const double mid = (n - 1) / 2;
    double mean = 0, slope = 0, spread = 0;
    for (double v : x)
        mean += v;
    mean /= n;
    for (std::size_t k = 0; k < x.size(); ++k) {
        slope += (double(k) - mid) * (x[k] - mean);
        spread += (double(k) - mid) * (double(k) - mid);
    }
    slope = spread > 0 ? slope / spread : 0;
    for (std::size_t k = 0; k < x.size(); ++k)
        x[k] -= mean + slope * (double(k) - mid);
}

} // namespace

void AtrialOrganisation::teach(std::span<const double> held, std::uint64_t heldFirst,
                               std::uint64_t until) noexcept
{
    const std::uint64_t r = peaks[std::size_t((peakCount - 1) % kPeaks)];
    const std::uint64_t end = heldFirst + held.size();
    if (r < std::uint64_t(kBefore) || r - kBefore < heldFirst)
        return;
    const double base = held[r - kBefore - heldFirst];
    for (int k = 0; k < kT; ++k) {
        const std::uint64_t s = r + std::uint64_t(kAfter + k);
        if (s >= until || s >= end)
            break;
        // The first beats at equal weight, then a running mean.
        const double w = std::max(kTemplateWeight, 1.0 / double(taughtAt[std::size_t(k)] + 1));
        shape[std::size_t(k)] += w * (held[s - heldFirst] - base - shape[std::size_t(k)]);
        ++taughtAt[std::size_t(k)];
    }
}

template <int B> double AtrialOrganisation::bestOf(int lag) const noexcept
{
    // A sample left out is 0 in the residue and its square, and its mask is 0: a pair with
    // one adds nothing (x * 0, x^2 * 0), so the sums are those of the kept pairs alone, and
    // the lanes of a block (lags side by side) can run at once.
    std::array<double, B> xy{}, xx{}, yy{};
    std::array<int, B> pairs{};
    const int common = kHalfSpan - (lag + B - 1);
    for (int k = 0; k < common; ++k) {
        const auto at = std::size_t(k), to = std::size_t(k + lag);
        for (std::size_t j = 0; j < std::size_t(B); ++j) {
            xy[j] += half[at] * half[to + j];
            xx[j] += square[at] * mask[to + j];
            yy[j] += square[to + j] * mask[at];
            pairs[j] += keptPair[at] & keptPair[to + j];
        }
    }
    // Every lag of the block has its pairs up to `common`; the shorter lags go on alone.
    for (std::size_t j = 0; j < std::size_t(B); ++j)
        for (int k = common; k + lag + int(j) < kHalfSpan; ++k) {
            const auto at = std::size_t(k), to = std::size_t(k + lag) + j;
            xy[j] += half[at] * half[to];
            xx[j] += square[at] * mask[to];
            yy[j] += square[to] * mask[at];
            pairs[j] += keptPair[at] & keptPair[to];
        }
    double best = -2;
    for (std::size_t j = 0; j < std::size_t(B); ++j)
        if (pairs[j] >= kFewestPairs && xx[j] > 1e-18 && yy[j] > 1e-18)
            best = std::max(best, xy[j] / std::sqrt(xx[j] * yy[j]));
    return best;
}

float AtrialOrganisation::beat(std::span<const double> held, std::uint64_t heldFirst,
                               std::uint64_t centre, char type) noexcept
{
    // The previous beat's ST-T, up to this QRS, teaches the mean beat if it was an N beat.
    if (peakCount > 0 && types[std::size_t((peakCount - 1) % kPeaks)] == 'N' &&
        centre >= std::uint64_t(kBefore))
        teach(held, heldFirst, centre - kBefore);
    peaks[std::size_t(peakCount % kPeaks)] = centre;
    types[std::size_t(peakCount % kPeaks)] = type;
    ++peakCount;

    const std::uint64_t end = heldFirst + held.size();
    if (taughtAt[0] < kLearnBeats || centre < std::uint64_t(kBefore + kSpan) ||
        centre - kBefore > end || centre - kBefore - kSpan < heldFirst)
        return kNone;
    const std::uint64_t first = centre - kBefore - kSpan;
    for (int k = 0; k < kSpan; ++k) {
        residue[std::size_t(k)] = held[first + std::uint64_t(k) - heldFirst];
        kept[std::size_t(k)] = true;
    }
    // Oldest peak first: a later beat's QRS and ST-T stand over an earlier one's.
    const int count = std::min(peakCount, kPeaks);
    for (int p = peakCount - count; p < peakCount; ++p) {
        const auto r = std::int64_t(peaks[std::size_t(p % kPeaks)]) - std::int64_t(first);
        for (std::int64_t s = std::max<std::int64_t>(r - kBefore, 0);
             s < std::min<std::int64_t>(r + kTTo, kSpan); ++s) {
            const std::int64_t k = s - r - kAfter;
            if (k < 0 || taughtAt[std::size_t(k)] < kLearnBeats)
                kept[std::size_t(s)] = false;
            else
                residue[std::size_t(s)] =
                    held[std::size_t(std::int64_t(first) + s) - heldFirst] - shape[std::size_t(k)];
        }
    }
    // Each run of kept samples without its line; short runs left out.
    for (int k = 0; k < kSpan;) {
        if (!kept[std::size_t(k)]) {
            ++k;
            continue;
        }
        int e = k;
        while (e < kSpan && kept[std::size_t(e)])
            ++e;
        if (e - k < kShortestRun)
            std::fill(kept.begin() + k, kept.begin() + e, false);
        else
            detrend(std::span<double>(residue.data() + k, std::size_t(e - k)));
        k = e;
    }
    // The autocorrelation is taken at 150 Hz, every other sample: the level holds nothing
    // of the atria's 4 to 9 Hz that it would lose, and a quarter of the sums at 300 Hz
    // (half the samples, half the lags) keeps the measure a small part of the detector's
    // cost.
    for (std::size_t k = 0; k < std::size_t(kHalfSpan); ++k) {
        const bool in = kept[2 * k];
        half[k] = in ? residue[2 * k] : 0;
        square[k] = half[k] * half[k];
        mask[k] = in ? 1.0 : 0.0;
        keptPair[k] = in ? 1 : 0;
    }
    double best = -2;
    int lag = kShortestLag;
    for (; lag + kLagBlock - 1 <= kLongestLag; lag += kLagBlock)
        best = std::max(best, bestOf<kLagBlock>(lag));
    for (; lag <= kLongestLag; ++lag)
        best = std::max(best, bestOf<1>(lag));
    return best < -1.5 ? kNone : float(std::clamp(best, -1.0, 1.0));
}

float AtrialOrganisation::beat(const QrsFilter& filter, double position, std::uint64_t now,
                               char type) noexcept
{
    const double c = std::floor(position + filter.levelDelay() + 0.5);
    if (!(c >= 0))
        return kNone;
    const auto held = std::uint64_t(kHeld);
    const std::uint64_t heldFirst = now + 1 >= held ? now + 1 - held : 0;
    const std::size_t n = std::size_t(now + 1 - heldFirst);
    for (std::size_t k = 0; k < n; ++k)
        buffer[k] = filter.level(heldFirst + k);
    return beat(std::span<const double>(buffer.data(), n), heldFirst, std::uint64_t(c), type);
}

} // namespace detect
