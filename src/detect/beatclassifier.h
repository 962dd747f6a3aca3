#pragma once

// detect::BeatClassifier: the class of each beat the QRS detector finds, in WFDB's symbols.

#include "detect/classrule.h"
#include "detect/qrsfilter.h"
#include "detect/ratespikefinder.h"
#include "detect/spikefinder.h"

#include <array>
#include <cstdint>
#include <span>

namespace detect {

// Classifies a beat when the detector reports it, from what is known then: the 300 Hz
// low-passed signal 100 ms either side of its R peak (QrsFilter keeps it; a beat is
// decided at most 84 samples after its peak), its R-R interval against the running mean,
// and pacing spikes in the input before decimation. No beat waits for the next one, so
// a compensatory pause is not used: a premature beat is judged by its shape, its width and
// the timing of the beats of its shape.
// Every beat joins a cluster of beats of its shape (correlation of level, mean removed,
// over 200 ms, best lag within 10 ms), or starts one in place of the least used; each
// cluster counts its beats and those of them on time, both fading over some 200 beats.
// The dominant beat is the cluster with the most beats on time lately: the first beats'
// most frequent regular shape, not their mean, so early ectopic beats never teach it, and a
// new lead or axis takes over as soon as its beats outnumber the old shape's.
//  - '/' paced: a spike in the 150 ms before the R peak, where the source was sampled fast
//    enough to show one (kSpikeRate). In the 44,100 Hz input: a jump in 0.5 ms ten times as
//    steep as the QRS, gone within 5 ms. In a record's own samples (ownRate()): a jump
//    between two samples, up to 30 ms past the R peak (a spike is often the peak itself),
//    some times the steepest other jump within 100 ms of the peak, a jump back within 11 ms
//    after it, the rise and the return over within 26 ms, and a rise short of the beat's
//    span (PaceRule, ownspike.h).
//  - 'Q' unclassifiable: a spike in a source too slow to show one, a steep jump there that
//    does not go (an electrode's step), too soon after the beat before, or unlike the
//    dominant beat yet neither wide nor tall (noise), or one that would be V but is no taller
//    than the dominant beat and stands in noise (the steepest slope between the beats, away
//    from both QRS complexes, against its own), or one unlike it, early, neither wide nor
//    tall, yet of its polarity and with slopes as steep for its height, of a shape that
//    comes on time as well (a conducted beat whose shape flutter waves or aberration
//    changed).
//  - 'V' ventricular: unlike the dominant beat and wide, tall, early or of a cluster whose
//    beats mostly come early; or alike but early and of such a cluster; or, on a quiet
//    baseline, on time yet far wider and taller than the dominant (a late-coupled
//    ventricular beat), or early, alike and wider and taller (the same axis). An unlike,
//    early beat neither wide nor tall needs slopes gentler for its height than the
//    dominant's, or the other polarity, or a shape that comes early only (a focus's, the
//    cluster's beats mostly early): a ventricular beat spreads slowly through the
//    muscle, where a conducted one keeps the fast conduction (and the axis) of the normal
//    beat, whatever flutter waves or aberration do to its shape.
//  - 'S' supraventricular premature: shaped like the dominant beat but early.
//  - 'N' otherwise, for a beat of a cluster that mostly comes on time (a normal beat's
//    other form: the breath, a noisy lead) unless it is very wide, and for the first beats.
//
// Owned by the detector's thread; no allocation, lock or exception after construction.
class BeatClassifier {
public:
    // The slowest source rate at which a spike is taken for a pacemaker's (samples a
    // second): at 360 Hz a recorder's smeared pulse spans one to a few samples, still
    // steeper and narrower than any QRS. In a slower source it cannot be told from a glitch
    // or a sharp R wave: a beat with a spike there is Q.
    static constexpr double kSpikeRate = 360;

    // `sourceRate`: the rate the input was sampled at before it was brought to 44,100 Hz
    // (a record's own rate); the 44,100 Hz input itself where nothing was resampled.
    // `rule`: the decisions' constants; the program uses the defaults.
    explicit BeatClassifier(double sourceRate, const ClassRule& rule = {});

    // The input samples, before decimation: for the spikes. Optional (a 300 Hz entry has
    // none: its paced beats are classed by shape alone).
    void input(std::span<const std::int16_t> samples) noexcept { spikes.process(samples); }
    // Or a record's own samples at `sourceRate`, in the working values' units, each block
    // fed before the working values resampled from it and at most 50 s ahead of the beats
    // classified (RateSpikeFinder::kSlots). Once any are fed, they alone decide the spikes.
    void ownRate(std::span<const float> values) { ownSpikes.process(values); }

    // The class of the beat whose R peak lies at `position` (signal time at 300 Hz, as
    // BeatFinder gives it) and at input sample `inputPeak`; `now` is the filters' newest
    // sample index.
    char classify(const QrsFilter& filter, double position, std::uint64_t now,
                  std::uint64_t inputPeak) noexcept;

    // What the input shows in the 150 ms before a beat's R peak: nothing far steeper than
    // its QRS, a steep jump that stays (a step, or a spike too slow for its source to
    // show), or a spike.
    enum class Spike { None, Steep, Narrow };
    // The same beat in two steps, for the benchmark that runs many rules over one record's
    // beats (bench/classtune): what this classifier's input shows before it, which depends
    // on nothing classified before ...
    Spike spikeAt(const QrsFilter& filter, double position, std::uint64_t now,
                  std::uint64_t inputPeak) const noexcept;
    // ... and its class given that, from this classifier's own state; classify() above is
    // the two at once. A classifier classifying this way needs no input of its own.
    char classify(const QrsFilter& filter, double position, std::uint64_t now,
                  Spike spike) noexcept;

private:
    static constexpr int kHalf = 30; // 100 ms either side of the R peak
    static constexpr int kLength = 2 * kHalf + 1;
    static constexpr int kLags = 3; // the best alignment within 10 ms either way
    static constexpr int kClusters = 8;
    using Shape = std::array<double, kLength>;

    // The beat's measures but its shape, which Shifted holds at every lag (lag 0 its own):
    // the others need the shape alone.
    struct Measure {
        double amplitude = 0; // peak to peak, LSB
        double width = 0;     // samples between the first and last steep slope
        double steepest = 0;  // largest |slope|, LSB per 10 ms
    };
    // The beat's shape at each lag from -kLags to kLags: matched against every cluster.
    using Shifted = std::array<Shape, 2 * kLags + 1>;

    // Beats of one shape: the running mean of its members, how many there were lately
    // (a count that decays a little with every beat), and how many of those came on time.
    struct Cluster {
        Shape shape{};
        double amplitude = 0, width = 0;
        double sharpness = 0; // steepest slope over amplitude, per 10 ms
        double members = 0;   // beats, decayed
        double onTime = 0;    // of those on time, decayed
        int seen = 0;         // beats ever, for the running mean's first weights
    };

    static Measure measure(const QrsFilter& filter, std::uint64_t centre, std::uint64_t now);
    // The beat's shape (level, mean removed, unit norm) at each lag around `centre`; zero
    // where the window is not whole (too near the start, or past `now`).
    static void shapes(const QrsFilter& filter, std::uint64_t centre, std::uint64_t now,
                       Shifted& shifted);
    // The best correlation of the beat with a shape over the lags, and at which lag.
    static double match(const Shifted& shifted, const Shape& shape, int* lag = nullptr);
    // Whether the largest deflection of a beat's shape and that of another go the same way.
    static bool samePolarity(const Shape& beat, const Shape& other);
    Spike spikeFor(std::uint64_t inputPeak, double steepest) const;
    Spike spikeBefore(std::uint64_t inputPeak, double steepest) const;
    // The same in the record's own samples: a spike (Narrow) or nothing (None).
    Spike ownSpikeBefore(std::uint64_t inputPeak) const;
    // The steepest slope between the beat before and this one, away from both QRS
    // complexes, over this beat's steepest: the noise the beat stands in.
    double noise(const QrsFilter& filter, std::uint64_t centre, std::uint64_t now,
                 double steepest) const;
    // Puts the beat into the cluster of its shape, or starts one in place of the least
    // used; returns its index.
    int cluster(const Measure& m, const Shifted& shifted, bool onTime);
    static std::uint64_t centreOf(const QrsFilter& filter, double position);
    // The class of the beat at `centre` (its measures `m`) given its spike; updates the
    // clusters and the intervals.
    char decide(const QrsFilter& filter, double position, std::uint64_t now, std::uint64_t centre,
                const Measure& m, Spike spike) noexcept;
    int dominantCluster() const;
    double meanInterval() const;
    double medianInterval() const;

    ClassRule rule;
    double sourceRate;
    SpikeFinder spikes;
    RateSpikeFinder ownSpikes;

    std::array<Cluster, kClusters> clusters{};
    int beats = 0; // classified so far

    // R-R intervals, in 300 Hz samples: of N beats after N beats, and of any beats.
    History<double, 8> intervals;
    History<double, 8> anyIntervals;
    bool haveBeat = false;
    double lastPosition = 0;
    char lastType = 'N';
};

} // namespace detect
