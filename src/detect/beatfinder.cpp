#include "detect/beatfinder.h"

#include "detect/detrendedpeak.h"

#include <algorithm>
#include <cmath>

namespace detect {

BeatFinder::BeatFinder(const Tuning& t) : tuning(t) {}

int BeatFinder::step(const QrsFilter& filter, double energy, std::uint64_t now,
                     std::array<double, kMaxPerStep>& found)
{
    int count = 0;

    // Peak picking: a peak is the largest value since the last valley, once the signal has
    // fallen well below it or stayed under it long enough.
    if (energy > peakValue) {
        peakValue = energy;
        peakAt = now;
        rising = true;
    } else if (rising && (energy < tuning.peakFall * peakValue ||
                          now - peakAt >= std::uint64_t(tuning.peakHold))) {
        peak(filter, peakValue, peakAt, now, found, count);
        peakValue = energy;
        peakAt = now;
        rising = false;
    } else if (!rising) {
        peakValue = energy; // follow the fall down to the valley
        peakAt = now;
    }

    if (learning) {
        if (learnStarted && now >= learnEnd)
            startLevels();
        return count;
    }

    if (pending && double(now) >= candidate.deadline) {
        pending = false;
        if (surelyNoise(candidate))
            noise(candidate.energy);
        else
            settle(filter, now, found, count);
    }

    // A candidate that is clearly a beat is decided early (Tuning::quickDelay); it is looked
    // at once, since measuring its shape costs more than a sample's budget.
    if (pending && !candidate.quickChecked &&
        double(now) >= candidate.position + tuning.quickDelay) {
        candidate.quickChecked = true;
        // Measured there already, at this same sample: taken as it is.
        if (clearlyABeat(filter, now, candidate)) {
            pending = false;
            if (decide(candidate))
                found[std::size_t(count++)] = candidate.position;
        }
    }

    // Long without a beat: the levels sink, so that a burst of noise that raised them, or a
    // change of lead that shrank the QRS, does not leave the detector deaf.
    // Before the first beat, the time counts from the end of learning, which may have
    // learnt from a burst of noise.
    const double from = haveBeat ? last.position : double(learnEnd) - filter.levelDelay();
    const double since = double(now) - filter.levelDelay() - from;
    if (since > tuning.overdue * meanInterval()) {
        signalLevel = std::max(signalLevel * tuning.decay, tuning.floor);
        noiseLevel *= tuning.decay;
    }
    return count;
}

std::size_t BeatFinder::step(const QrsFilter& filter, const double* energies, std::size_t count,
                             std::uint64_t first, std::array<double, kMaxPerStep>& found,
                             int& beats)
{
    beats = 0;
    for (std::size_t k = 0; k < count;) {
        // Up to the first sample at which step() would do more than pick peaks, peaks alone
        // are picked; that sample, and any while learning, takes the whole step.
        if (!learning) {
            const std::uint64_t until = quietUntil(filter, first + k);
            const std::size_t end = until - first < count ? std::size_t(until - first) : count;
            k = pickPeaks(energies, k, end, first);
            if (k == count)
                break;
        }
        beats = step(filter, energies[k], first + k, found);
        ++k;
        if (beats > 0)
            return k;
    }
    return count;
}

std::size_t BeatFinder::pickPeaks(const double* energies, std::size_t k, std::size_t end,
                                  std::uint64_t first)
{
    // step()'s peak picking, its state in locals; a sample that completes a peak is left to
    // step().
    double value = peakValue;
    std::uint64_t at = peakAt;
    bool up = rising;
    const double fall = tuning.peakFall;
    const auto hold = std::uint64_t(tuning.peakHold);
    for (; k < end; ++k) {
        const double energy = energies[k];
        const std::uint64_t now = first + k;
        if (energy > value) {
            value = energy;
            at = now;
            up = true;
        } else if (up) {
            if (energy < fall * value || now - at >= hold)
                break;
        } else {
            value = energy;
            at = now;
        }
    }
    peakValue = value;
    peakAt = at;
    rising = up;
    return k;
}

namespace {

// The first sample index n with double(n) >= t (exact below 2^53); none for NaN.
std::uint64_t firstAtLeast(double t)
{
    constexpr double kExact = 9007199254740992.0; // 2^53
    if (!(t < kExact))
        return UINT64_MAX;
    if (!(t > 0))
        return 0;
    return std::uint64_t(std::ceil(t));
}

} // namespace

std::uint64_t BeatFinder::quietUntil(const QrsFilter& filter, std::uint64_t now) const
{
    std::uint64_t until = UINT64_MAX;
    if (pending) {
        until = std::min(until, firstAtLeast(candidate.deadline));
        if (!candidate.quickChecked)
            until = std::min(until, firstAtLeast(candidate.position + tuning.quickDelay));
    }
    // The levels' decay: step()'s own test, which holds from some sample on (its terms rise
    // with the sample, each rounding monotonic), found from an estimate by stepping to it.
    const double from = haveBeat ? last.position : double(learnEnd) - filter.levelDelay();
    const double limit = tuning.overdue * meanInterval();
    const auto overdue = [&](std::uint64_t n) {
        return double(n) - filter.levelDelay() - from > limit;
    };
    const double estimate = from + filter.levelDelay() + limit;
    // At or before `now` (or no number): every sample takes the whole step, as it may.
    std::uint64_t decay = now;
    if (!(estimate < double(std::uint64_t(1) << 52))) {
        decay = estimate == estimate ? UINT64_MAX : now;
    } else if (estimate > double(now)) {
        decay = std::uint64_t(estimate);
        if (overdue(decay)) {
            while (decay > now && overdue(decay - 1))
                --decay;
        } else {
            while (!overdue(decay))
                ++decay;
        }
    }
    return std::max(now, std::min(until, decay));
}

void BeatFinder::peak(const QrsFilter& filter, double energy, std::uint64_t at, std::uint64_t now,
                      std::array<double, kMaxPerStep>& found, int& count)
{
    if (at < std::uint64_t(tuning.settle))
        return;
    if (learning) {
        if (energy < tuning.floor)
            return;
        if (!learnStarted) {
            learnStarted = true;
            learnEnd = at + std::uint64_t(tuning.learn);
        }
        if (learnedCount < int(learned.size()))
            learned[std::size_t(learnedCount++)] = energy;
        return;
    }
    if (energy < tuning.floor)
        return; // not even noise worth counting

    // Where its R peak may lie at the latest (locate finds it at or before `at`): a peak
    // that is surely within the refractory time of a beat, and would lose to it, is noise,
    // and need not be located. Locating depends on nothing but the filters, so the order
    // changes nothing.
    const double latest = double(at) - filter.levelDelay();
    if (pending && latest - candidate.position < tuning.refractory &&
        !(energy > candidate.energy)) {
        if (energy < threshold())
            noise(energy);
        return;
    }
    if (!pending && haveBeat && latest - last.position < tuning.refractory) {
        noise(energy);
        return;
    }
    const Candidate c = locate(filter, energy, at, now);
    if (pending) {
        if (c.position - candidate.position < tuning.refractory) {
            // Two peaks of one beat, or a beat and its noise: the larger wins.
            if (c.energy > candidate.energy) {
                if (candidate.energy < threshold())
                    noise(candidate.energy);
                candidate = c;
            } else {
                if (c.energy < threshold())
                    noise(c.energy);
            }
            return;
        }
        pending = false;
        if (surelyNoise(candidate)) {
            noise(candidate.energy);
        } else {
            measure(filter, candidate, now);
            if (decide(candidate))
                found[std::size_t(count++)] = candidate.position;
        }
    }
    if (haveBeat && c.position - last.position < tuning.refractory) {
        noise(c.energy);
        return;
    }
    candidate = c;
    pending = true;
}

void BeatFinder::settle(const QrsFilter& filter, std::uint64_t now,
                        std::array<double, kMaxPerStep>& found, int& count)
{
    measure(filter, candidate, now);
    // A larger peak already rising after it: this one was its forerunner (a tall P wave, or
    // noise before the beat), which the larger one will be judged as.
    if (rising && peakAt > candidate.at && peakValue > tuning.precursorRatio * candidate.energy &&
        !beatBeforeArtefact(filter, now)) {
        noise(candidate.energy);
    } else if (decide(candidate))
        found[std::size_t(count++)] = candidate.position;
}

bool BeatFinder::surelyNoise(const Candidate& c) const
{
    // decide()'s rules outside noise: under half the threshold and under nearLevel of it, a
    // peak is a beat neither by its level, nor when overdue, nor by its shape. In noise
    // its timing is remembered (prematureSince), so it is not passed over there. Either way
    // a forerunner (settle) is counted as noise too.
    const bool noisy = noiseLevel > tuning.noisyRatio * signalLevel;
    const double th = threshold();
    return !noisy && !(c.energy >= th) && !(c.energy >= 0.5 * th) &&
           !(c.energy >= tuning.nearLevel * th);
}

BeatFinder::Candidate BeatFinder::locate(const QrsFilter& filter, double energy, std::uint64_t at,
                                         std::uint64_t now) const
{
    Candidate c;
    c.energy = energy;
    c.at = at;

    // The window integrates the slopes of level samples [at - window + 1 - slopeLag, at]:
    // the QRS lies within those.
    const std::uint64_t span = std::uint64_t(tuning.window + tuning.slopeLag);
    const std::uint64_t from = at > span ? at - span : 0;
    // The baseline: the median level around the QRS, which is mostly outside it.
    // Taken among the level's exact integers: scaling keeps their order, so the median
    // scaled is the median of the levels, to the last bit.
    std::array<std::int64_t, 160> around; // written before read: not cleared
    const std::uint64_t baseFrom = from > 40 ? from - 40 : 0;
    const std::uint64_t baseTo = std::min(now, at + 15);
    const auto n = std::size_t(std::min<std::uint64_t>(baseTo - baseFrom + 1, around.size()));
    filter.levelSums(baseFrom, n, around.data());
    std::nth_element(around.begin(), around.begin() + long(n / 2), around.begin() + long(n));
    const double baseline = double(around[n / 2]) * filter.levelScale();

    // The R peak: the level's largest excursion from the baseline, either way, refined by
    // a parabola through it and its neighbours.
    std::uint64_t best = from;
    double bestValue = -1;
    double steepest = 0;
    for (std::uint64_t i = from; i <= at; ++i) {
        const double v = std::fabs(filter.level(i) - baseline);
        if (v > bestValue) {
            bestValue = v;
            best = i;
        }
        steepest = std::max(steepest, std::fabs(filter.slope(i)));
    }
    double offset = 0;
    if (best > from && best < at) {
        const double a = std::fabs(filter.level(best - 1) - baseline);
        const double b = bestValue;
        const double d = std::fabs(filter.level(best + 1) - baseline);
        const double curvature = a - 2 * b + d;
        if (curvature < 0)
            offset = std::clamp(0.5 * (a - d) / curvature, -0.5, 0.5);
    }
    c.position = double(best) + offset - filter.levelDelay();
    c.steepest = steepest;
    // The last sample index at which the beat still comes out within 300 ms of its peak.
    c.deadline = std::floor(c.position + tuning.maxDelay + 0.5);
    return c;
}

bool BeatFinder::clearlyABeat(const QrsFilter& filter, std::uint64_t now, Candidate& measured) const
{
    if (!haveBeat || shapeBeats < tuning.shapeLearn || candidate.energy < threshold() ||
        candidate.energy < tuning.quickLevel * signalLevel)
        return false;
    // A larger peak already rising after it would take its place (a P wave before its QRS).
    if (rising && peakAt > candidate.at && peakValue > tuning.precursorRatio * candidate.energy)
        return false;
    Candidate c = candidate;
    measure(filter, c, now);
    if (c.match < tuning.shapeKeep)
        return false;
    measured = c;
    return true;
}

bool BeatFinder::beatBeforeArtefact(const QrsFilter& filter, std::uint64_t now) const
{
    // The candidate looks like the recent beats and would be one on its own; the larger peak
    // after it is judged by the part of its shape already there (a lag without the whole
    // window is skipped, and none at all leaves its match unknown, taken as alike).
    if (shapeBeats < tuning.shapeLearn || candidate.match < tuning.shapeKeep ||
        candidate.energy < threshold())
        return false;
    Candidate later = locate(filter, peakValue, peakAt, now);
    measure(filter, later, now);
    return later.match < tuning.shapeOpposite;
}

double BeatFinder::pinpoint(const QrsFilter& filter, const Candidate& c, std::uint64_t now) const
{
    // The level less its own centred moving average (200 ms), which follows wander and DC
    // but hardly the QRS: its largest excursion, either way, is the R peak. The baseline
    // needs 100 ms of signal after the peak, which the decision's delay leaves.
    const std::uint64_t span = std::uint64_t(tuning.window + tuning.slopeLag);
    const std::uint64_t from = c.at > span ? c.at - span : 0;
    if (c.at - from + 1 > kPinpointSpan)
        return c.position; // not with any tuning QrsFilter takes
    return DetrendedPeak::find(filter, from, c.at, now) - filter.levelDelay();
}

void BeatFinder::measure(const QrsFilter& filter, Candidate& c, std::uint64_t now) const
{
    c.position = pinpoint(filter, c, now);
    // The slopes around the R peak, mean removed and scaled to unit norm, at the lag (up to
    // shapeLag samples either way) that is most like the recent beats' shape; the first
    // beat, with nothing to compare, at its R peak.
    constexpr int n = 2 * kShapeHalf + 1;
    const double centre = std::floor(c.position + filter.levelDelay() + 0.5);
    double bestMatch = -2;
    const int lags = shapeBeats == 0 ? 0 : tuning.shapeLag;
    // Up to kSide lags side by side, from one read of their slopes: each lag's sums run in
    // index order as for that lag alone, so every rounding is the same, while the lags'
    // independent chains overlap. Judged in the order of the lags, as one at a time.
    constexpr int kSide = 7;
    for (int group = -lags; group <= lags; group += kSide) {
        const double first = centre + group - kShapeHalf; // the group's first lag's
        // Zero before sample 0 and past `now` (first is a whole number: every step exact).
        std::array<double, n + kSide - 1> x{};
        const double lowest = std::max(0.0, -first);
        const double highest = std::min(double(x.size()) - 1, double(now) - first);
        if (lowest <= highest)
            filter.slopes(std::uint64_t(first + lowest), std::size_t(highest - lowest) + 1,
                          x.data() + std::size_t(lowest));
        // Which lags have their whole window.
        std::array<bool, kSide> whole{};
        for (int l = 0; l < kSide && group + l <= lags; ++l)
            whole[std::size_t(l)] = !(first + l < 0 || first + l + n - 1 > double(now));
        std::array<double, kSide> mean{}, norm{}, dot{};
        std::array<std::array<double, n>, kSide> v;
        for (std::size_t k = 0; k < std::size_t(n); ++k)
#pragma GCC unroll 7
            for (std::size_t l = 0; l < kSide; ++l)
                mean[l] += x[k + l];
        for (double& m : mean)
            m /= n;
        for (std::size_t k = 0; k < std::size_t(n); ++k)
#pragma GCC unroll 7
            for (std::size_t l = 0; l < kSide; ++l) {
                const double d = x[k + l] - mean[l];
                v[l][k] = d;
                norm[l] += d * d;
            }
        for (double& m : norm)
            m = std::sqrt(m);
        std::array<double, kSide> by{};
        for (std::size_t l = 0; l < kSide; ++l)
            by[l] = norm[l] > 0 ? norm[l] : 1; // a lag without norm is passed over below
        for (std::size_t k = 0; k < std::size_t(n); ++k)
#pragma GCC unroll 7
            for (std::size_t l = 0; l < kSide; ++l) {
                v[l][k] /= by[l];
                dot[l] += v[l][k] * shape[k];
            }
        for (std::size_t l = 0; l < kSide; ++l) {
            if (!whole[l] || norm[l] <= 0)
                continue;
            if (dot[l] > bestMatch) {
                bestMatch = dot[l];
                c.shape = v[l];
            }
        }
    }
    // Unknown (too few beats learnt, or no lag with its whole window yet): taken as alike.
    const bool known = shapeBeats >= tuning.shapeLearn && bestMatch >= -1.5;
    c.match = known ? std::max(bestMatch, -1.0) : 1.0;
}

void BeatFinder::learnShape(const Candidate& c)
{
    // Renormalised after each step, so that every beat weighs alike whatever its size.
    const double w = shapeBeats == 0 ? 1.0 : tuning.shapeWeight;
    double norm = 0;
    for (std::size_t k = 0; k < shape.size(); ++k) {
        shape[k] += w * (c.shape[k] - shape[k]);
        norm += shape[k] * shape[k];
    }
    norm = std::sqrt(norm);
    if (norm > 0)
        for (double& v : shape)
            v /= norm;
    ++shapeBeats;
}

double BeatFinder::threshold() const
{
    return std::max(tuning.floor,
                    noiseLevel + tuning.thresholdFraction * (signalLevel - noiseLevel));
}

double BeatFinder::intervalsMean() const
{
    const std::uint64_t n = std::min<std::uint64_t>(intervals.size(), 8);
    if (n == 0)
        return double(kRate); // one beat a second until known
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k)
        sum += intervals.back(k);
    return sum / double(n);
}

bool BeatFinder::decide(const Candidate& c)
{
    const double th = threshold();
    const double since = haveBeat ? c.position - last.position : 1e18;
    // A peak shaped much like the recent beats is not held to the early rule below.
    const bool alike = c.match >= tuning.shapeKeep;
    const bool tWave =
        haveBeat && since < tuning.tWindow && c.steepest < tuning.tSlopeRatio * last.steepest;
    bool beat = false;
    const bool noisy = noiseLevel > tuning.noisyRatio * signalLevel;
    const bool early = haveBeat && since < tuning.earlyFraction * meanInterval() &&
                       c.energy < tuning.earlyLevel * signalLevel;
    // In noise, a peak that stands far above the noise's own peaks and is about as large as
    // the beats is a beat whatever its timing and shape: an artefact seldom reaches several
    // times its own level, a ventricular beat does (119's bigeminy in electrode-motion noise,
    // whose premature wide beats the rules below took for noise; 106, 217, 222 in their
    // noisy stretches).
    const bool standsOut = c.energy >= tuning.outstandNoise * noiseLevel &&
                           c.energy >= tuning.outstandLevel * signalLevel;
    // Premature against a rhythm that is known: not against the one-a-second guess before
    // two intervals have been seen, which a fast heart would break. A beat-like peak that
    // comes again as soon after a beat as the last premature one did (rhythmTolerance) is a
    // faster rhythm, not an artefact: a tachycardia that starts at once costs one beat.
    if (noisy && intervals.size() >= 2 && since < tuning.prematureFraction * meanInterval()) {
        const bool again = std::fabs(since - prematureSince) < tuning.rhythmTolerance * since &&
                           c.match >= tuning.shapeKeep && c.energy >= th;
        prematureSince = since;
        if (!again && !standsOut) {
            noise(c.energy);
            return false;
        }
    }
    if (noisy && early && !alike && !standsOut) {
        noise(c.energy);
        return false;
    }
    // In noise, a peak unlike the recent beats is noise unless it is far above them.
    if (noisy && !standsOut && c.match < tuning.shapeMatch &&
        c.energy < tuning.unlikeLevel * signalLevel && haveBeat &&
        since < tuning.unlikeFraction * meanInterval()) {
        noise(c.energy);
        return false;
    }
    if (!tWave) {
        if (c.energy >= th)
            beat = true;
        else if (c.energy >= 0.5 * th && since > tuning.overdue * meanInterval())
            beat = true;
        // A peak a little under the threshold, outside noise and past the ventricles'
        // refractory time, that is shaped like the recent beats is a beat: an aberrated
        // premature atrial beat conducts with a smaller QRS of the same form (201's `a`
        // beats, which came at 0.3 to 0.65 of the mean interval with 0.6 to 0.9 of the
        // threshold). A T wave or a wide beat's second hump does not match so well (111).
        else if (!noisy && shapeBeats >= tuning.shapeLearn && c.match >= tuning.nearMatch &&
                 c.energy >= tuning.nearLevel * th && since > tuning.nearFraction * meanInterval())
            beat = true;
    }
    if (!beat) {
        noise(c.energy);
        return false;
    }
    const double w = c.energy >= th ? tuning.levelWeight : 2 * tuning.levelWeight;
    signalLevel += w * (c.energy - signalLevel);
    if (haveBeat && since < 3.0 * kRate) {
        intervals.push(since);
        meanIntervalNow = intervalsMean();
    }
    last = c;
    haveBeat = true;
    if (!noisy || c.match >= tuning.shapeMatch)
        learnShape(c);
    return true;
}

void BeatFinder::noise(double energy)
{
    noiseLevel += tuning.levelWeight * (energy - noiseLevel);
}

void BeatFinder::startLevels()
{
    learning = false;
    double top = 0;
    for (int k = 0; k < learnedCount; ++k)
        top = std::max(top, learned[std::size_t(k)]);
    double rest = 0;
    int restCount = 0;
    for (int k = 0; k < learnedCount; ++k) {
        if (learned[std::size_t(k)] < 0.25 * top) {
            rest += learned[std::size_t(k)];
            ++restCount;
        }
    }
    signalLevel = 0.5 * top;
    noiseLevel = restCount > 0 ? rest / restCount : 0;
}

} // namespace detect
