#include "detect/qrsdetector.h"

#include "detect/atrialactivity.h"
#include "detect/atrialorganisation.h"
#include "detect/beatclassifier.h"
#include "detect/beatfinder.h"
#include "detect/cicdecimator.h"
#include "detect/qrsfilter.h"
#include "detect/tuning.h"

#include <algorithm>
#include <array>
#include <cmath>

// The beat's measures read back from the decision's sample while the filters may have run
// ahead of it.
static_assert(detect::QrsFilter::kKept >=
              std::uint64_t(detect::AtrialOrganisation::kHeld) + detect::BeatFinder::kAhead);

namespace detect {

struct QrsDetector::Impl {
    Tuning tuning;
    CicDecimator decimator;
    QrsFilter filter{tuning};
    BeatFinder finder{tuning};
    BeatClassifier classifier;
    AtrialActivity atria;
    AtrialOrganisation organisation;
    std::uint64_t fed = 0;
    std::uint64_t decimated = 0; // decimator outputs so far
    std::int16_t last = 0;       // the last sample fed
    bool finished = false;
    bool working = false; // fed at the working rate: no decimator, no start-up to skip
    bool atrial = true;   // the atrial measures taken
    float lastWorking = 0;
    ClassifyObserver observer; // empty in the program

    Impl(const Tuning& t, double sourceRate) : tuning(t), classifier(sourceRate) {}

    void take(std::int64_t value, BeatCallback& onBeat)
    {
        const std::uint64_t index = decimated++;
        if (index < CicDecimator::kFirstWhole)
            return; // not yet a whole impulse response of input
        if (index == CicDecimator::kFirstWhole)
            filter.prime(value);
        step(value, onBeat, double(CicDecimator::kFirstWhole), double(CicDecimator::kCentreOffset));
    }

    // A working-rate sample in the decimator's units: the input summed with its gain. No
    // decimator stands before the filters here, so no start-up is skipped and no delay is
    // added back; nor are input-rate samples seen, so the classes come from the shape and
    // timing alone.
    //
    // A block at a time: the filters run over up to BeatFinder::kAhead values first, then
    // the decisions over the same values, so that the filters' arithmetic of one value
    // overlaps the next's rather than waiting behind the decisions' branches.
    void takeWorking(std::span<const float> values, BeatCallback& onBeat)
    {
        static_assert(BeatFinder::kAhead <= QrsFilter::kMostBlock);
        std::array<double, BeatFinder::kAhead> energies;
        while (!values.empty()) {
            const std::size_t n = std::min(values.size(), energies.size());
            const std::uint64_t first = filter.count();
            std::array<std::int64_t, BeatFinder::kAhead> scaled;
            for (std::size_t k = 0; k < n; ++k) {
                // Rounded half away from zero, inline (llround is a call into libm).
                const double x = double(values[k]) * double(CicDecimator::kGain);
                scaled[k] = std::int64_t(x < 0 ? x - 0.5 : x + 0.5);
            }
            if (decimated == 0)
                filter.prime(scaled[0]);
            decimated += n;
            filter.push(scaled.data(), n, energies.data());
            // The decisions over the block, in runs up to each sample that settles a beat.
            for (std::size_t k = 0; k < n;) {
                std::array<double, BeatFinder::kMaxPerStep> found;
                int beats = 0;
                k += finder.step(filter, energies.data() + k, n - k, first + k, found, beats);
                report(found, beats, first + k - 1, onBeat, 0, 0);
            }
            values = values.subspan(n);
        }
    }

    // The filters and the decisions for one 300 Hz value.
    void step(std::int64_t value, BeatCallback& onBeat, double filterStart, double centreOffset)
    {
        const double energy = filter.push(value);
        decide(energy, filter.count() - 1, onBeat, filterStart, centreOffset);
    }

    // The decisions at the filters' sample `now`; each beat settled is reported at the input
    // sample its position stands for: (position + filterStart) x the decimation factor +
    // centreOffset.
    void decide(double energy, std::uint64_t now, BeatCallback& onBeat, double filterStart,
                double centreOffset)
    {
        std::array<double, BeatFinder::kMaxPerStep> found;
        const int n = finder.step(filter, energy, now, found);
        report(found, n, now, onBeat, filterStart, centreOffset);
    }

    // The beats settled at the filters' sample `now`, classified and reported.
    void report(const std::array<double, BeatFinder::kMaxPerStep>& found, int n, std::uint64_t now,
                BeatCallback& onBeat, double filterStart, double centreOffset)
    {
        for (int k = 0; k < n; ++k) {
            const double position = found[std::size_t(k)];
            const double input = (position + filterStart) * CicDecimator::kFactor + centreOffset;
            const std::uint64_t peak = input > 0 ? std::uint64_t(std::llround(input)) : 0;
            const char type = classifier.classify(filter, position, now, peak);
            if (observer)
                observer(filter, position, now, peak, type);
            Beat beat{peak, type};
            if (atrial) {
                beat.pWave = atria.beat(filter, position, now, type);
                beat.organisation = organisation.beat(filter, position, now, type);
            }
            onBeat(beat);
        }
    }
};

QrsDetector::QrsDetector(double sourceRate) : QrsDetector(Tuning{}, sourceRate) {}

QrsDetector::QrsDetector(const Tuning& tuning, double sourceRate)
    : impl(std::make_unique<Impl>(tuning, sourceRate))
{
}

QrsDetector::~QrsDetector() = default;

void QrsDetector::process(std::span<const std::int16_t> samples, BeatCallback onBeat) noexcept
{
    if (impl->finished || samples.empty())
        return;
    impl->fed += samples.size();
    impl->last = samples.back();
    impl->classifier.input(samples); // ahead of the decimator: a beat's spikes are in
    impl->decimator.process(samples.data(), samples.size(),
                            [&](std::int64_t value) { impl->take(value, onBeat); });
}

void QrsDetector::processWorking(std::span<const float> samples, BeatCallback onBeat) noexcept
{
    if (impl->finished || samples.empty())
        return;
    impl->working = true;
    impl->fed += samples.size() * std::uint64_t(CicDecimator::kFactor);
    impl->lastWorking = samples.back();
    impl->takeWorking(samples, onBeat);
}

void QrsDetector::processOwnRate(std::span<const float> values)
{
    if (!impl->finished)
        impl->classifier.ownRate(values);
}

void QrsDetector::finish(BeatCallback onBeat) noexcept
{
    if (impl->finished)
        return;
    impl->finished = true;
    if (impl->working) {
        // 300 ms of the last value, as below.
        std::array<float, kWorkingRate * 3 / 10> flat;
        flat.fill(impl->lastWorking);
        impl->takeWorking(flat, onBeat);
        return;
    }
    // 300 ms of the last value, a block at a time: every pending beat's deadline passes.
    std::array<std::int16_t, 1470> flat;
    flat.fill(impl->last);
    for (int k = 0; k < 9; ++k) {
        impl->classifier.input(flat);
        impl->decimator.process(flat.data(), flat.size(),
                                [&](std::int64_t value) { impl->take(value, onBeat); });
    }
}

void QrsDetector::setAtrialMeasures(bool on) noexcept
{
    impl->atrial = on;
}

void QrsDetector::setClassifyObserver(ClassifyObserver observer)
{
    impl->observer = std::move(observer);
}

std::uint64_t QrsDetector::samplesFed() const noexcept
{
    return impl->fed;
}

double QrsDetector::noiseRatio() const noexcept
{
    const double beats = impl->finder.beatLevel();
    return beats > 0 ? impl->finder.restLevel() / beats : -1;
}

} // namespace detect
