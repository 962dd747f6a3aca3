/*
 * Scores how well the stretch before a beat matches a learned template. The filter overload cuts
 * the stretch out of the level and passes it on; the other normalises it, correlates it with the
 * template and then, for an N beat, teaches the template. Beats must come in order, as each score
 * rests on those taught before.
 */
#include "detect/atrialactivity.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace detect {
namespace {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// The stretch without its least-squares line, at unit norm; false for a flat one.
bool normalise(std::span<const double, AtrialActivity::kLength> in,
               std::array<double, AtrialActivity::kLength>& out)
{
    constexpr int n = AtrialActivity::kLength;
    constexpr double mid = (n - 1) / 2.0;
    double mean = 0, slope = 0, spread = 0;
    for (int k = 0; k < n; ++k)
        mean += in[std::size_t(k)];
    mean /= n;
    for (int k = 0; k < n; ++k) {
        slope += (k - mid) * (in[std::size_t(k)] - mean);
        spread += (k - mid) * (k - mid);
    }
    slope /= spread;
    double norm = 0;
    for (int k = 0; k < n; ++k) {
        const double v = in[std::size_t(k)] - mean - slope * (k - mid);
        out[std::size_t(k)] = v;
        norm += v * v;
    }
    norm = std::sqrt(norm);
    // Written as a negation so that a NaN norm is refused too.
    if (!(norm > 1e-9))
        return false;
    for (double& v : out)
        v /= norm;
    return true;
}

} // namespace

float AtrialActivity::beat(std::span<const double, kLength> stretch, bool teaches) noexcept
{
    std::array<double, kLength> s;
    if (!normalise(stretch, s))
        return kNone;
    float presence = kNone;
    // Measured before teaching, so a beat is never compared with a template that already contains
    // it.
    if (taught >= kLearnBeats) {
        double dot = 0, norm = 0;
        for (std::size_t k = 0; k < s.size(); ++k) {
            dot += s[k] * shape[k];
            norm += shape[k] * shape[k];
        }
        if (norm > 0)
            presence = float(std::clamp(dot / std::sqrt(norm), -1.0, 1.0));
    }
    if (teaches) {
        // The first beats at equal weight, then a running mean.
        const double w = std::max(kTemplateWeight, 1.0 / double(taught + 1));
        for (std::size_t k = 0; k < s.size(); ++k)
            shape[k] += w * (s[k] - shape[k]);
        ++taught;
    }
    return presence;
}

float AtrialActivity::beat(const QrsFilter& filter, double position, std::uint64_t now,
                           char type) noexcept
{
    const double centre = std::floor(position + filter.levelDelay() + 0.5);
    if (!(centre >= double(kFrom)))
        return kNone;
    const auto first = std::uint64_t(centre) - std::uint64_t(kFrom);
    // For centre 1000 the stretch is samples 910 to 975, so now must be at least 975. Testing this
    // first also keeps now - first from wrapping below zero.
    if (first + std::uint64_t(kLength) > now + 1 || now - first >= QrsFilter::kKept)
        return kNone;
    std::array<double, kLength> stretch;
    for (int k = 0; k < kLength; ++k)
        stretch[std::size_t(k)] = filter.level(first + std::uint64_t(k));
    return beat(stretch, type == 'N');
}

} // namespace detect
