#include "rhythm/afdetector.h"

#include "rhythm/rrrandomness.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rhythm {

std::optional<double> coefficientOfSampleEntropy(std::span<const double> x)
{
    const std::size_t n = x.size();
    if (n < 4)
        return std::nullopt;
    double mean = 0, lo = x[0], hi = x[0];
    for (double v : x) {
        mean += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    mean /= double(n);
    if (!(mean > 0))
        return std::nullopt;
    // Past the spread of the values every pair matches: the loop ends by then.
    for (double r = 30;; r += 10) {
        std::size_t a = 0, b = 0;
        for (std::size_t i = 0; i + 1 < n; ++i)
            for (std::size_t j = i + 1; j + 1 < n; ++j) {
                if (std::fabs(x[i] - x[j]) > r)
                    continue;
                ++b;
                if (std::fabs(x[i + 1] - x[j + 1]) <= r)
                    ++a;
            }
        if (a >= 5 || r > hi - lo)
            return -std::log(double(std::max<std::size_t>(a, 1)) / double(b)) + std::log(2 * r) -
                   std::log(mean);
    }
}

namespace {

// Whether an interval ending or beginning at a beat of this class is one of the atria's
// rhythm: not at a ventricular, paced or unclassifiable beat (noise, a beat too near
// another). An S beat keeps its intervals: in fibrillation every early beat has the
// normal shape, and a class from shape and prematurity calls them S (on record 201's
// fibrillation, all but the unclassifiable ones); leaving them out would leave out the
// fibrillation itself.
bool keepsIntervals(char type)
{
    return type != 'V' && type != '/' && type != 'Q';
}

// The mean of the values that are measured (not NaN); none where fewer than half of
// AfTracker::kAtrialBeats are.
std::optional<double> measuredMean(const std::deque<float>& values)
{
    double sum = 0;
    std::size_t measured = 0;
    for (float p : values)
        if (p == p) {
            sum += p;
            ++measured;
        }
    if (measured * 2 < AfTracker::kAtrialBeats)
        return std::nullopt;
    return sum / double(measured);
}

// Whether the atria's activity allows fibrillation: P waves absent (the mean presence low)
// and the atrial activity not organised (not flutter's F waves), each where enough beats
// have the value to say.
bool atriaAllowFibrillation(const std::deque<float>& pWaves, const std::deque<float>& organisations)
{
    const auto presence = measuredMean(pWaves);
    const auto organisation = measuredMean(organisations);
    return (!presence || *presence < AfTracker::kMostPWave) &&
           (!organisation || *organisation < AfTracker::kMostOrganisation);
}

} // namespace

std::optional<double> steadyByChance(const std::deque<double>& intervalsMs,
                                     const std::deque<signed char>& nnPairs, double tolerance,
                                     std::size_t span)
{
    // Which intervals are N-N: both of each pair (the one before the window's first is gone).
    const std::size_t n = std::min(intervalsMs.size(), nnPairs.size());
    std::vector<std::size_t> nn;
    for (std::size_t i = 0; i < n; ++i)
        if (nnPairs[i] >= 0 || (i + 1 < n && nnPairs[i + 1] >= 0))
            nn.push_back(i);
    std::size_t all = 0, within = 0;
    for (std::size_t a = 0; a < nn.size(); ++a)
        for (std::size_t b = a + 1; b < nn.size() && nn[b] - nn[a] <= span; ++b) {
            if (nn[b] - nn[a] < 2)
                continue;
            const double x = intervalsMs[nn[a]], y = intervalsMs[nn[b]];
            ++all;
            within += std::fabs(x - y) <= tolerance * (x + y) / 2;
        }
    if (all == 0)
        return std::nullopt;
    return double(within) / double(all);
}

void AfTracker::beat(double timeMs, std::optional<double> intervalMs, char type, float pWave,
                     float organisation)
{
    const char before = previousType;
    previousType = type;
    if (!intervalMs) {
        const auto lastEnd = run && confirmed ? std::optional(run->endMs) : lastEndMs;
        clear();
        lastEndMs = lastEnd; // no episode goes on across a restart
        previousType = type;
        countPaced(type == '/');
        return;
    }
    countPaced(type == '/');
    if (pacing() && run) {
        // The pacemaker took over: whatever went on ends at its last beat, and what comes
        // after the pacing is an episode of its own (no rejoining across it), so that no
        // episode spans a paced stretch, whose intervals the windows never see.
        if (confirmed)
            lastEndMs = run->endMs;
        last.reset();
        run.reset();
        confirmed = false;
        regularWindows = 0;
    }
    if (!keepsIntervals(type) || !keepsIntervals(before)) {
        lastNn.reset();
        return; // the windows go on past it
    }
    // Each N-N interval against the one just before it, where that is N-N too (three N
    // beats in a row). Across the premature beats between them the pairs were looser and
    // read worse on the records (a trigeminy, which leaves no such pair, is left to the
    // long window's turning points and clusters).
    signed char pair = -1;
    const bool nn = type == 'N' && before == 'N';
    if (nn && lastNn)
        pair =
            std::fabs(*intervalMs - *lastNn) <= settings.nnTolerance * (*intervalMs + *lastNn) / 2;
    lastNn = nn ? intervalMs : std::nullopt;
    nnPairs.push_back(pair);
    intervals.push_back(*intervalMs);
    times.push_back(timeMs);
    longWindow.push_back(*intervalMs);
    pWaves.push_back(pWave);
    if (pWaves.size() > kAtrialBeats)
        pWaves.pop_front();
    organisations.push_back(organisation);
    if (organisations.size() > kAtrialBeats)
        organisations.pop_front();
    if (intervals.size() > kWindow) {
        intervals.pop_front();
        times.pop_front();
    }
    if (longWindow.size() > kLongWindow) {
        longWindow.pop_front();
        nnPairs.pop_front();
    }
    if (intervals.size() < kWindow)
        return;
    const std::vector<double> window(intervals.begin(), intervals.end());
    const auto cosen = coefficientOfSampleEntropy(window);
    const bool irregular = cosen && *cosen > kThreshold;
    const std::vector<double> recent(longWindow.begin(), longWindow.end());
    const auto randomness = rrRandomness(recent);
    // P waves before the recent beats (or a flutter wave in a fixed relation to them): an
    // irregular rhythm of the atria's own beats, not fibrillation, whatever the intervals.
    const bool atria = atriaAllowFibrillation(pWaves, organisations);
    const bool random =
        randomness && looksRandom(*randomness) && atria && !steadyBetweenPremature() && !pacing();
    // Before the run is confirmed, COSEn alone holds it (the long window still holds the
    // rhythm before the onset); after, a window goes on with it while the long window has
    // not been other than random for kLongEndAfter windows in a row (the long windows
    // overlap: one chance excursion of the turning points lasts many beats).
    notRandomWindows = random ? 0 : notRandomWindows + 1;
    if (irregular && atria && (!confirmed || notRandomWindows < kLongEndAfter)) {
        regularWindows = 0;
        // Not before the last episode's end: episodes do not overlap.
        const double windowStart =
            std::max(times.front() - intervals.front(), lastEndMs.value_or(-1e300));
        if (!run)
            run = Episode{windowStart, timeMs, kWindow + 1};
        else {
            run->endMs = timeMs;
            ++run->beats;
        }
        if (!confirmed && random && last && run->startMs - last->endMs <= settings.rejoinMs) {
            // A brief break (the atria's mean value about its threshold, a few regular
            // windows): the episode before goes on.
            run->startMs = last->startMs;
            run->beats += last->beats;
        }
        confirmed = confirmed || random;
        return;
    }
    if (run && ++regularWindows >= kEndAfter) {
        if (confirmed) {
            lastEndMs = run->endMs;
            last = run;
        }
        run.reset();
        confirmed = false;
    }
}

bool AfTracker::steadyBetweenPremature() const
{
    std::size_t pairs = 0, steady = 0;
    for (signed char p : nnPairs)
        if (p >= 0) {
            ++pairs;
            steady += std::size_t(p);
        }
    if (pairs < settings.leastNnPairs || pairs == 0)
        return false;
    const double share = double(steady) / double(pairs);
    if (share >= settings.mostSteadyNn)
        return true;
    if (!(settings.mostAboveChance <= 1))
        return false;
    const auto chance =
        steadyByChance(longWindow, nnPairs, settings.nnTolerance, settings.chanceSpan);
    return chance && share - *chance >= settings.mostAboveChance;
}

void AfTracker::countPaced(bool isPaced)
{
    paced.push_back(isPaced);
    pacedCount += isPaced;
    if (paced.size() > settings.pacedBeats) {
        pacedCount -= paced.front();
        paced.pop_front();
    }
}

bool AfTracker::pacing() const
{
    return settings.mostPaced <= 1 && !paced.empty() &&
           double(pacedCount) >= settings.mostPaced * double(settings.pacedBeats);
}

void AfTracker::clear()
{
    paced.clear();
    pacedCount = 0;
    nnPairs.clear();
    lastNn.reset();
    last.reset();
    intervals.clear();
    times.clear();
    longWindow.clear();
    pWaves.clear();
    organisations.clear();
    run.reset();
    confirmed = false;
    regularWindows = 0;
    notRandomWindows = 0;
    lastEndMs.reset();
    previousType = RhythmBeat::kNoClass;
}

} // namespace rhythm
