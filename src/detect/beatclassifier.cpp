#include "detect/beatclassifier.h"

#include "detect/ownspike.h"

#include <algorithm>
#include <cmath>

namespace detect {
namespace {

// The constants, one set for every recording; those of the decisions are ClassRule's
// (classrule.h).

// Beats that teach the template before any beat is judged against it.
constexpr int kLearnBeats = 8;
// The weight of each N beat in the template's running mean: it follows slow changes of
// the QRS over some 16 beats.
constexpr double kTemplateWeight = 1.0 / 16;
// The QRS's width: the span over which |slope| stays at this fraction of its steepest.
constexpr double kWidthFraction = 0.3;
// A beat joins the cluster it correlates with this well, else starts one.
constexpr double kSame = 0.9;
// Each beat, every cluster's counts lose this fraction: a shape counts over some 200 beats.
constexpr double kForget = 1.0 / 200;
// The noise around a beat: the steepest |slope| of the low-passed signal between the beats,
// from this long after the beat before (150 ms, past its QRS) to this long before this
// beat's R peak (120 ms, before its QRS), over the beat's own steepest slope. A clean
// lead's T wave gives some 0.1 (the median over the records' beats); muscle noise or a
// loose electrode raises it.
constexpr double kQuietAfter = 45;
constexpr double kQuietBefore = 36;
// A pacing spike: within this long before the R peak (input samples, 150 ms) ...
constexpr std::uint64_t kSpikeBefore = 6615;
// ... a jump in 0.5 ms at least this multiple of what the QRS's steepest slope makes in
// 0.5 ms (its slope is per 10 ms: 1/20 of it), ten times as steep ...
constexpr double kSpikeSteep = 10.0 / 20;
// ... of which at most this fraction is left 5 ms later.
constexpr double kSpikeGone = 0.5;

} // namespace

BeatClassifier::BeatClassifier(double sourceRate, const ClassRule& rule)
    : rule(rule), sourceRate(sourceRate), ownSpikes(sourceRate)
{
}

BeatClassifier::Measure BeatClassifier::measure(const QrsFilter& filter, std::uint64_t centre,
                                                std::uint64_t now)
{
    Measure m;
    if (centre < std::uint64_t(kHalf) + 3 || centre > now)
        return m;
    const std::uint64_t from = centre - kHalf;
    // Where the decision came sooner than 100 ms after the peak, the window's end is the
    // newest value held.
    double low = 1e300, high = -1e300;
    for (int k = 0; k < kLength; ++k) {
        const double v = filter.level(std::min(now, from + std::uint64_t(k)));
        low = std::min(low, v);
        high = std::max(high, v);
    }
    m.amplitude = high - low;
    const std::uint64_t to = std::min(now, centre + kHalf);
    for (std::uint64_t i = from; i <= to; ++i)
        m.steepest = std::max(m.steepest, std::fabs(filter.slope(i)));
    std::uint64_t first = to, last = from;
    for (std::uint64_t i = from; i <= to; ++i) {
        if (std::fabs(filter.slope(i)) >= kWidthFraction * m.steepest) {
            first = std::min(first, i);
            last = i;
        }
    }
    m.width = last >= first ? double(last - first + 1) : 0;
    return m;
}

void BeatClassifier::shapes(const QrsFilter& filter, std::uint64_t centre, std::uint64_t now,
                            Shifted& shifted)
{
    // The levels of every lag's window, read once: lag l's sample k is levels[k + l + kLags].
    // Each lag's window is whole from 3 samples in (as the beat's own) up to `now`; past
    // `now` its end is the newest value held.
    constexpr int kLagCount = 2 * kLags + 1;
    std::array<double, kLength + 2 * kLags> levels{};
    const auto base = std::int64_t(centre) - kHalf - kLags;
    for (int j = 0; j < int(levels.size()); ++j)
        if (base + j >= 0)
            levels[std::size_t(j)] = filter.level(std::min(now, std::uint64_t(base + j)));
    std::array<bool, kLagCount> whole{};
    for (int l = 0; l < kLagCount; ++l) {
        const auto c = std::uint64_t(std::int64_t(centre) + l - kLags);
        whole[std::size_t(l)] = c >= std::uint64_t(kHalf) + 3 && c <= now;
    }
    // Each lag's sums run in index order, as for one beat alone, so that every rounding is
    // the same; the lags side by side, whose sums are independent.
    std::array<double, kLagCount> mean{}, norm{};
    for (int k = 0; k < kLength; ++k)
#pragma GCC unroll 7
        for (int l = 0; l < kLagCount; ++l)
            mean[std::size_t(l)] += levels[std::size_t(k + l)];
    for (double& v : mean)
        v /= kLength;
    for (int k = 0; k < kLength; ++k)
#pragma GCC unroll 7
        for (int l = 0; l < kLagCount; ++l) {
            const double v = levels[std::size_t(k + l)] - mean[std::size_t(l)];
            shifted[std::size_t(l)][std::size_t(k)] = v;
            norm[std::size_t(l)] += v * v;
        }
    for (int l = 0; l < kLagCount; ++l) {
        if (!whole[std::size_t(l)])
            continue;
        Shape& shape = shifted[std::size_t(l)];
        const double n = std::sqrt(norm[std::size_t(l)]);
        if (n > 0)
            for (double& v : shape)
                v /= n;
    }
    for (int l = 0; l < kLagCount; ++l)
        if (!whole[std::size_t(l)])
            shifted[std::size_t(l)].fill(0);
}

double BeatClassifier::match(const Shifted& shifted, const Shape& shape, int* lag)
{
    // Each lag's dot product summed in index order, the lags side by side.
    std::array<double, std::tuple_size_v<Shifted>> dots{};
    for (std::size_t k = 0; k < shape.size(); ++k)
#pragma GCC unroll 7
        for (std::size_t l = 0; l < shifted.size(); ++l)
            dots[l] += shifted[l][k] * shape[k];
    double best = -2;
    for (std::size_t k = 0; k < shifted.size(); ++k) {
        const double alike = dots[k];
        if (alike > best) {
            best = alike;
            if (lag)
                *lag = int(k);
        }
    }
    return best;
}

bool BeatClassifier::samePolarity(const Shape& beat, const Shape& other)
{
    std::size_t at = 0, otherAt = 0;
    for (std::size_t k = 1; k < beat.size(); ++k) {
        if (std::fabs(beat[k]) > std::fabs(beat[at]))
            at = k;
        if (std::fabs(other[k]) > std::fabs(other[otherAt]))
            otherAt = k;
    }
    return (beat[at] > 0) == (other[otherAt] > 0);
}

double BeatClassifier::noise(const QrsFilter& filter, std::uint64_t centre, std::uint64_t now,
                             double steepest) const
{
    if (!haveBeat || steepest <= 0 || centre < std::uint64_t(kQuietBefore))
        return 0;
    const double start = lastPosition + filter.levelDelay() + kQuietAfter;
    const std::uint64_t to = centre - std::uint64_t(kQuietBefore);
    // At most 504 samples (1.68 s) back from the decision.
    constexpr std::uint64_t kFurthest = 504;
    const std::uint64_t oldest = now > kFurthest ? now - kFurthest : 0;
    const std::uint64_t from = std::max(oldest, std::uint64_t(std::max(0.0, start)));
    double steepestBetween = 0;
    for (std::uint64_t i = from; i <= to && i <= now; ++i)
        steepestBetween = std::max(steepestBetween, std::fabs(filter.slope(i)));
    return steepestBetween / steepest;
}

BeatClassifier::Spike BeatClassifier::spikeBefore(std::uint64_t inputPeak, double steepest) const
{
    const std::uint64_t have = spikes.slots();
    if (have == 0 || steepest <= 0)
        return Spike::None;
    const std::uint64_t from =
        (inputPeak > kSpikeBefore ? inputPeak - kSpikeBefore : 0) / SpikeFinder::kSlotLength;
    const std::uint64_t to = std::min(inputPeak / SpikeFinder::kSlotLength, have - 1);
    const std::uint64_t oldest = have > SpikeFinder::kSlots ? have - SpikeFinder::kSlots : 0;
    Spike found = Spike::None;
    for (std::uint64_t k = std::max(from, oldest); k <= to; ++k) {
        const SpikeFinder::Slot s = spikes.slot(k);
        if (s.jump >= kSpikeSteep * steepest) {
            if (s.after <= kSpikeGone * s.jump)
                return Spike::Narrow;
            found = Spike::Steep;
        }
    }
    return found;
}

BeatClassifier::Spike BeatClassifier::ownSpikeBefore(std::uint64_t inputPeak) const
{
    const PaceRule pace;
    const OwnSpike s = ownSpikeNear(ownSpikes, inputPeak / SpikeFinder::kSlotLength, pace.apart);
    return isPacingSpike(s, pace) ? Spike::Narrow : Spike::None;
}

int BeatClassifier::cluster(const Measure& m, const Shifted& shifted, bool onTime)
{
    int best = -1, bestLag = kLags;
    double bestAlike = -2;
    for (int k = 0; k < kClusters; ++k) {
        Cluster& c = clusters[std::size_t(k)];
        c.members *= 1 - kForget;
        c.onTime *= 1 - kForget;
        if (c.seen == 0)
            continue;
        int lag = kLags;
        const double alike = match(shifted, c.shape, &lag);
        if (alike > bestAlike) {
            bestAlike = alike;
            best = k;
            bestLag = lag;
        }
    }
    if (best < 0 || bestAlike < kSame) {
        // A new shape: in an empty place, else in that of the least used but the dominant.
        const int dominant = dominantCluster();
        best = -1;
        for (int k = 0; k < kClusters; ++k) {
            if (k == dominant && clusters[std::size_t(k)].seen > 0)
                continue;
            if (best < 0 || clusters[std::size_t(k)].members < clusters[std::size_t(best)].members)
                best = k;
        }
        clusters[std::size_t(best)] = Cluster{};
        bestLag = kLags;
    }
    Cluster& c = clusters[std::size_t(best)];
    // The running mean of the members, each aligned to it first.
    const Shape& shape = shifted[std::size_t(bestLag)];
    const double w = std::max(kTemplateWeight, 1.0 / (c.seen + 1));
    double norm = 0;
    for (std::size_t k = 0; k < c.shape.size(); ++k) {
        c.shape[k] += w * (shape[k] - c.shape[k]);
        norm += c.shape[k] * c.shape[k];
    }
    norm = std::sqrt(norm);
    if (norm > 0)
        for (double& v : c.shape)
            v /= norm;
    c.amplitude += w * (m.amplitude - c.amplitude);
    c.width += w * (m.width - c.width);
    if (m.amplitude > 0)
        c.sharpness += w * (m.steepest / m.amplitude - c.sharpness);
    ++c.seen;
    c.members += 1;
    if (onTime)
        c.onTime += 1;
    return best;
}

int BeatClassifier::dominantCluster() const
{
    int best = 0;
    for (int k = 1; k < kClusters; ++k)
        if (clusters[std::size_t(k)].onTime > clusters[std::size_t(best)].onTime)
            best = k;
    return best;
}

double BeatClassifier::meanInterval() const
{
    const std::uint64_t n = std::min<std::uint64_t>(intervals.size(), 8);
    if (n == 0)
        return 0;
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k)
        sum += intervals.back(k);
    return sum / double(n);
}

double BeatClassifier::medianInterval() const
{
    const std::size_t n = std::size_t(std::min<std::uint64_t>(anyIntervals.size(), 8));
    std::array<double, 8> v{};
    for (std::size_t k = 0; k < n; ++k)
        v[k] = anyIntervals.back(k);
    if (n == 0)
        return 0;
    std::sort(v.begin(), v.begin() + std::ptrdiff_t(n));
    return v[n / 2];
}

std::uint64_t BeatClassifier::centreOf(const QrsFilter& filter, double position)
{
    return std::uint64_t(std::max(0.0, std::floor(position + filter.levelDelay() + 0.5)));
}

BeatClassifier::Spike BeatClassifier::spikeFor(std::uint64_t inputPeak, double steepest) const
{
    return ownSpikes.slots() > 0 ? ownSpikeBefore(inputPeak) : spikeBefore(inputPeak, steepest);
}

BeatClassifier::Spike BeatClassifier::spikeAt(const QrsFilter& filter, double position,
                                              std::uint64_t now,
                                              std::uint64_t inputPeak) const noexcept
{
    return spikeFor(inputPeak, measure(filter, centreOf(filter, position), now).steepest);
}

char BeatClassifier::classify(const QrsFilter& filter, double position, std::uint64_t now,
                              std::uint64_t inputPeak) noexcept
{
    const std::uint64_t centre = centreOf(filter, position);
    const Measure m = measure(filter, centre, now);
    return decide(filter, position, now, centre, m, spikeFor(inputPeak, m.steepest));
}

char BeatClassifier::classify(const QrsFilter& filter, double position, std::uint64_t now,
                              Spike spike) noexcept
{
    const std::uint64_t centre = centreOf(filter, position);
    return decide(filter, position, now, centre, measure(filter, centre, now), spike);
}

char BeatClassifier::decide(const QrsFilter& filter, double position, std::uint64_t now,
                            std::uint64_t centre, const Measure& m, Spike spike) noexcept
{
    Shifted shifted;
    shapes(filter, centre, now, shifted);
    const double rr = haveBeat ? position - lastPosition : 0;
    const double mean = meanInterval();
    const double median = medianInterval();
    const bool onTime = median <= 0 || rr >= rule.onTime * median;

    char type = 'N';
    if (spike == Spike::Narrow && sourceRate >= kSpikeRate) {
        type = '/';
    } else if (spike != Spike::None) {
        type = 'Q'; // a spike too slow to tell from a glitch, or a step: an artefact
    } else if (haveBeat && mean > 0 && rr < rule.tooNear * mean) {
        type = 'Q';
    } else if (m.amplitude > 0) {
        const int own = cluster(m, shifted, onTime);
        const Cluster& d = clusters[std::size_t(dominantCluster())];
        ++beats;
        if (beats > kLearnBeats) {
            int lag = kLags;
            const double alike = match(shifted, d.shape, &lag);
            const bool wide = m.width > rule.wide * d.width;
            const bool small = m.amplitude < rule.small * d.amplitude;
            const bool tall = m.amplitude > rule.tall * d.amplitude;
            const bool premature = mean > 0 && rr < rule.premature * mean;
            const bool early = mean > 0 && rr < rule.early * mean;
            const Cluster& c = clusters[std::size_t(own)];
            const bool ectopicCluster = c.onTime < rule.onTimeShare * c.members;
            // A cluster whose beats mostly come on time is a form of the patient's normal
            // beat (the breath, a noisy lead) unless far wider; one whose beats mostly come
            // early is ectopic, however alike.
            const bool normalCluster = !ectopicCluster && c.onTime >= rule.normalShare * c.members;
            const bool rareEarly = &c != &d && c.onTime < rule.ectopicShare * c.members && early;
            const double noisy = noise(filter, centre, now, m.steepest);
            if (alike >= rule.alike)
                type = rareEarly ? 'V' : premature ? 'S' : 'N';
            else if (normalCluster && !early && m.width < rule.veryWide * d.width)
                type = m.width >= rule.lateWide * d.width &&
                               m.amplitude >= rule.lateTall * d.amplitude && noisy < rule.someNoise
                           ? 'V'
                           : 'N';
            else if (wide || alike < rule.veryUnlike)
                type = small && !wide ? 'Q' : 'V';
            else if (alike < rule.unlike && !tall && early && !rareEarly &&
                     m.steepest >= rule.sharp * d.sharpness * m.amplitude &&
                     samePolarity(shifted[std::size_t(lag)], d.shape))
                type = 'Q'; // conducted, its shape changed: neither S nor V
            else if (alike < rule.unlike)
                type = tall || early || ectopicCluster ? 'V' : small ? 'Q' : 'N';
            else
                type = rareEarly ? 'V' : premature ? 'S' : 'N';
            if (type == 'S' && m.width >= rule.prematureWide * d.width &&
                m.amplitude >= rule.lateTall * d.amplitude && noisy < rule.someNoise)
                type = 'V';
            // No taller than the dominant beat, in noise: its shape is the noise's.
            if (type == 'V' && m.amplitude < d.amplitude &&
                (noisy > rule.noisy || (noisy > rule.someNoise && m.width < rule.narrow * d.width)))
                type = 'Q';
        }
    }

    // The mean R-R interval is that of N beats after N beats (any beats until two are
    // known), under 3 s.
    if (haveBeat && rr < 3.0 * kRate && ((type == 'N' && lastType == 'N') || intervals.size() < 2))
        intervals.push(rr);
    if (haveBeat && rr < 3.0 * kRate)
        anyIntervals.push(rr);
    haveBeat = true;
    lastPosition = position;
    lastType = type;
    return type;
}

} // namespace detect
