#include "scoring/beatbybeat.h"

#include <cmath>
#include <limits>

namespace scoring {
namespace {

// bxb's time past every annotation: what a stream gives at its end.
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max() / 4;

std::int64_t distance(std::int64_t a, std::int64_t b)
{
    return a >= b ? a - b : b - a;
}

bool inEpisode(const std::vector<Episode>& episodes, std::int64_t t)
{
    for (const Episode& e : episodes)
        if (e.from <= t && t <= e.to)
            return true;
    return false;
}

// A list read one beat at a time with the next one in view, as bxb reads each annotation
// file: `now` is the current beat, `next` the one after it.
class Stream {
public:
    explicit Stream(std::vector<std::int64_t> beats) : list(std::move(beats)) {}
    // Moves on: the next beat becomes the current one.
    void advance()
    {
        now = next;
        next = at < list.size() ? list[at++] : kNever;
    }
    std::int64_t now = kNever;
    std::int64_t next = kNever;

private:
    std::vector<std::int64_t> list;
    std::size_t at = 0;
};

} // namespace

BeatComparison beatComparison(double frameRate, double fromSeconds, double recordSeconds)
{
    BeatComparison c;
    c.window = std::llround(0.150 * frameRate);
    c.start = std::llround(fromSeconds * frameRate);
    c.end = recordSeconds > 0 ? std::llround(recordSeconds * frameRate) : -1;
    return c;
}

std::optional<double> sensitivity(const BeatCounts& c)
{
    if (c.references() == 0)
        return std::nullopt;
    return 100.0 * double(c.truePositives) / double(c.references());
}

std::optional<double> positivePredictivity(const BeatCounts& c)
{
    if (c.detections() == 0)
        return std::nullopt;
    return 100.0 * double(c.truePositives) / double(c.detections());
}

void add(BeatCounts& total, const BeatCounts& record)
{
    total.truePositives += record.truePositives;
    total.falseNegatives += record.falseNegatives;
    total.falsePositives += record.falsePositives;
}

std::vector<std::int64_t> toSamples(const std::vector<double>& seconds, double rate)
{
    std::vector<std::int64_t> samples;
    samples.reserve(seconds.size());
    for (double s : seconds)
        samples.push_back(std::llround(s * rate));
    return samples;
}

BeatCounts compareBeats(const BeatReference& reference, const std::vector<std::int64_t>& detected,
                        const BeatComparison& rules)
{
    const std::int64_t w = rules.window;
    // The reference beats of the test period. The learning period: reference beats before
    // `start` are not scored. Flutter: bxb reads past every annotation from a `[` to its
    // `]`, so the beats within an episode are neither found nor missed.
    std::vector<std::int64_t> scored;
    for (std::int64_t T : reference.beats)
        if (T >= rules.start && !inEpisode(reference.flutter, T))
            scored.push_back(T);
    Stream ref(std::move(scored));
    ref.advance();
    ref.advance(); // ref.now: the first reference beat of the test period

    // The detections: `test.now` the last one of the learning period (if any), `test.next`
    // the first one after it.
    std::vector<std::int64_t> after;
    std::int64_t lastBefore = kNever;
    for (std::int64_t t : detected) {
        if (t < rules.start)
            lastBefore = t;
        else
            after.push_back(t);
    }
    Stream test(std::move(after));
    test.advance();
    test.now = lastBefore;

    BeatCounts c;
    // A detection in the reference's flutter is not counted: bxb pairs it with a label that
    // its tally ignores.
    auto falsePositive = [&](std::int64_t t) {
        if (!inEpisode(reference.flutter, t))
            ++c.falsePositives;
    };

    // The boundary of the learning period. The last detection before the start may match
    // the first reference beat after it, when it is within the window and closer than the
    // first detection after the start: then it counts.
    std::int64_t T = ref.now, t = test.now;
    if (t != kNever && T != kNever && T - t <= w && T - t < distance(T, test.next)) {
        ++c.truePositives;
        ref.advance();
        test.advance();
    } else {
        // Otherwise the first detection after the start is left out, uncounted, when it lies
        // within a window of the start and the one after it matches the first reference
        // beat better: it is taken for the match of a reference beat before the start.
        // (With no learning period there is none to leave out.)
        test.advance();
        if (rules.start > 0 && test.now - rules.start <= w &&
            distance(ref.now, test.next) < distance(ref.now, test.now))
            test.advance();
    }

    // The comparison proper: the earlier of the two current beats is paired with the other
    // if they lie within the window and no closer partner is next in line; else it is
    // unmatched. It runs until both streams pass the record's end (or, its length unknown,
    // the reference ends); beats after the end do not count.
    const std::int64_t end = rules.end;
    while ((end >= 0 && (ref.now <= end || test.now <= end)) || (end < 0 && ref.now != kNever)) {
        T = ref.now;
        t = test.now;
        if (t < T) {
            // The detection comes first. It matches T if within the window and T is not
            // closer to the next detection than to it; or if that next detection matches the
            // next reference beat better still (bxb's 2002 rule for two pairs within twice
            // the window).
            if (T - t <= w && (T - t < distance(T, test.next) ||
                               distance(ref.next, test.next) < distance(T, test.next))) {
                ++c.truePositives;
                ref.advance();
                test.advance();
            } else {
                falsePositive(t);
                test.advance();
            }
        } else {
            // The reference beat comes first (or at the same time): the same rule, the roles
            // swapped.
            if (t - T <= w && (t - T < distance(t, ref.next) ||
                               distance(test.next, ref.next) < distance(t, ref.next))) {
                ++c.truePositives;
                test.advance();
                ref.advance();
            } else {
                ++c.falseNegatives;
                ref.advance();
            }
        }
    }
    return c;
}

} // namespace scoring
