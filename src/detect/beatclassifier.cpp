#include "detect/beatclassifier.h"

#include "detect/ownspike.h"

#include <algorithm>
#include <cmath>

namespace detect {
namespace {

// The constants, one set for every recording.

// Beats that teach the template before any beat is judged against it.
constexpr int kLearnBeats = 8;
// The weight of each N beat in the template's running mean: it follows slow changes of
// the QRS over some 16 beats.
constexpr double kTemplateWeight = 1.0 / 16;
// The QRS's width: the span over which |slope| stays at this fraction of its steepest.
constexpr double kWidthFraction = 0.3;
// Correlation with the template (level, mean removed, unit norm, best lag within
// kLags samples): at least kAlike is the dominant beat's shape; under kUnlike another one.
constexpr double kAlike = 0.9;
constexpr double kUnlike = 0.8;
// Wider than the template by this factor: a ventricular conduction.
constexpr double kWide = 1.4;
// Unlike and over this multiple of the template's amplitude: ventricular, however narrow.
constexpr double kTall = 1.3;
// Under this correlation a narrow beat of the template's size is ventricular too; between
// it and kUnlike, a normal beat whose shape the noise or the breath changed.
constexpr double kVeryUnlike = 0.3;
// Unlike and under this fraction of the template's amplitude, and not wide: noise, Q.
constexpr double kSmall = 0.5;
// Sooner than this fraction of the mean R-R interval after the beat before: too near to
// be a beat of its own, Q (premature beats come later; the detector itself allows 200 ms).
constexpr double kTooNear = 0.3;
// Alike and sooner than this fraction of the mean R-R interval: supraventricular
// premature (sinus arrhythmia stays within about 15% of the mean).
constexpr double kPremature = 0.75;
// On time: no sooner than this fraction of the median of the last 8 R-R intervals (of any
// beats). The dominant shape is the cluster with the most beats on time lately.
constexpr double kOnTime = 0.88;
// Of a shape between kVeryUnlike and kUnlike: V when sooner than this fraction of the mean,
// or when under this share of its cluster's beats come on time.
constexpr double kEarly = 0.88;
constexpr double kOnTimeShare = 0.5;
// A cluster with at least this share of its beats on time is a normal beat's form: its
// beats on time are N unless kVeryWide times the dominant's width. One under kEctopicShare
// on time, not the dominant, is ectopic: its early beats are V even where they resemble the
// dominant (a ventricular beat of the same axis in the low-passed lead).
constexpr double kNormalShare = 0.8;
constexpr double kEctopicShare = 0.3;
constexpr double kVeryWide = 2.0;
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
// A beat that would be V yet is no taller than the dominant beat, in noise: this much
// noise, or a narrow QRS (under kNarrow times the dominant's width) in kSomeNoise: the
// noise changed a normal beat's shape, and the beat is Q (Hamilton's noise check, which
// leaves such beats unclassified rather than ventricular).
constexpr double kNoisy = 0.2;
constexpr double kSomeNoise = 0.18;
constexpr double kNarrow = 1.0;
// A beat on time, of a normal form's cluster, unlike the dominant yet wide and tall by
// these factors on a quiet baseline (under kSomeNoise) is V nevertheless: a late-coupled
// ventricular beat, on time by chance (end-diastolic, near fusion), which joins a cluster
// of its own whose beats all come on time.
constexpr double kLateWide = 1.4;
constexpr double kLateTall = 1.2;
// A premature beat of the dominant's shape, wider by this factor and kLateTall times as
// tall on a quiet baseline, is V rather than S: in the low-passed lead a ventricular beat
// of the same axis keeps the shape, but not the narrow QRS of a supraventricular one.
constexpr double kPrematureWide = 1.25;
// An unlike beat that is neither wide nor tall but early is V unless its steepest slope
// over its amplitude is at least this fraction of the dominant beat's, with the dominant's
// polarity: then it is Q. A ventricular beat's slopes are gentle for its height (slow
// conduction through the muscle); in atrial flutter or fibrillation the waves on a
// conducted beat change its shape but not its sharpness. Not S either, its shape not being
// the dominant's: called S, such beats were false S and irregular N-N intervals for the
// fibrillation's rhythm (222's flutter). Chosen by cross-validation with the noise and
// width constants above (docs/performance.md).
constexpr double kSharp = 0.9;
// A pacing spike: within this long before the R peak (input samples, 150 ms) ...
constexpr std::uint64_t kSpikeBefore = 6615;
// ... a jump in 0.5 ms at least this multiple of what the QRS's steepest slope makes in
// 0.5 ms (its slope is per 10 ms: 1/20 of it), ten times as steep ...
constexpr double kSpikeSteep = 10.0 / 20;
// ... of which at most this fraction is left 5 ms later.
constexpr double kSpikeGone = 0.5;

} // namespace

BeatClassifier::BeatClassifier(double sourceRate) : sourceRate(sourceRate), ownSpikes(sourceRate) {}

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
    const PaceRule rule;
    const OwnSpike s = ownSpikeNear(ownSpikes, inputPeak / SpikeFinder::kSlotLength, rule.apart);
    return isPacingSpike(s, rule) ? Spike::Narrow : Spike::None;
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

char BeatClassifier::classify(const QrsFilter& filter, double position, std::uint64_t now,
                              std::uint64_t inputPeak) noexcept
{
    const auto centre =
        std::uint64_t(std::max(0.0, std::floor(position + filter.levelDelay() + 0.5)));
    const Measure m = measure(filter, centre, now);
    Shifted shifted;
    shapes(filter, centre, now, shifted);
    const double rr = haveBeat ? position - lastPosition : 0;
    const double mean = meanInterval();
    const double median = medianInterval();
    const bool onTime = median <= 0 || rr >= kOnTime * median;

    char type = 'N';
    const Spike spike =
        ownSpikes.slots() > 0 ? ownSpikeBefore(inputPeak) : spikeBefore(inputPeak, m.steepest);
    if (spike == Spike::Narrow && sourceRate >= kSpikeRate) {
        type = '/';
    } else if (spike != Spike::None) {
        type = 'Q'; // a spike too slow to tell from a glitch, or a step: an artefact
    } else if (haveBeat && mean > 0 && rr < kTooNear * mean) {
        type = 'Q';
    } else if (m.amplitude > 0) {
        const int own = cluster(m, shifted, onTime);
        const Cluster& d = clusters[std::size_t(dominantCluster())];
        ++beats;
        if (beats > kLearnBeats) {
            int lag = kLags;
            const double alike = match(shifted, d.shape, &lag);
            const bool wide = m.width > kWide * d.width;
            const bool small = m.amplitude < kSmall * d.amplitude;
            const bool tall = m.amplitude > kTall * d.amplitude;
            const bool premature = mean > 0 && rr < kPremature * mean;
            const bool early = mean > 0 && rr < kEarly * mean;
            const Cluster& c = clusters[std::size_t(own)];
            const bool ectopicCluster = c.onTime < kOnTimeShare * c.members;
            // A cluster whose beats mostly come on time is a form of the patient's normal
            // beat (the breath, a noisy lead) unless far wider; one whose beats mostly come
            // early is ectopic, however alike.
            const bool normalCluster = !ectopicCluster && c.onTime >= kNormalShare * c.members;
            const bool rareEarly = &c != &d && c.onTime < kEctopicShare * c.members && early;
            const double noisy = noise(filter, centre, now, m.steepest);
            if (alike >= kAlike)
                type = rareEarly ? 'V' : premature ? 'S' : 'N';
            else if (normalCluster && !early && m.width < kVeryWide * d.width)
                type = m.width >= kLateWide * d.width && m.amplitude >= kLateTall * d.amplitude &&
                               noisy < kSomeNoise
                           ? 'V'
                           : 'N';
            else if (wide || alike < kVeryUnlike)
                type = small && !wide ? 'Q' : 'V';
            else if (alike < kUnlike && !tall && early &&
                     m.steepest >= kSharp * d.sharpness * m.amplitude &&
                     samePolarity(shifted[std::size_t(lag)], d.shape))
                type = 'Q'; // conducted, its shape changed: neither S nor V
            else if (alike < kUnlike)
                type = tall || early || ectopicCluster ? 'V' : small ? 'Q' : 'N';
            else
                type = rareEarly ? 'V' : premature ? 'S' : 'N';
            if (type == 'S' && m.width >= kPrematureWide * d.width &&
                m.amplitude >= kLateTall * d.amplitude && noisy < kSomeNoise)
                type = 'V';
            // No taller than the dominant beat, in noise: its shape is the noise's.
            if (type == 'V' && m.amplitude < d.amplitude &&
                (noisy > kNoisy || (noisy > kSomeNoise && m.width < kNarrow * d.width)))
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
