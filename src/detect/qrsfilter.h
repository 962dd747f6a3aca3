#pragma once

// The detector's filters at 300 Hz: a low-pass, a slope, the slope high-passed, and its
// energy integrated over a QRS-long window, the signal the beats are found in.

#include "detect/history.h"
#include "detect/tuning.h"

#include <cstddef>
#include <cstdint>

namespace detect {

class QrsFilter {
public:
    // Values older than this many samples are gone. The beat's measures read at most 512
    // samples back from the decision's sample, and at the working rate the filters run up
    // to BeatFinder::kAhead samples ahead of the decisions: twice 512 holds both.
    static constexpr std::uint64_t kKept = 1024;

    explicit QrsFilter(const Tuning& tuning);

    // Starts the filters as if the signal had always had this value (a decimator output),
    // so that a DC offset gives no start-up step. Call once, before the first push.
    void prime(std::int64_t decimated);

    // Takes the next decimator output (an exact integer, the input summed with the
    // decimator's gain) and returns the integrated energy of the high-passed slope at this
    // sample.
    double push(std::int64_t decimated);
    // The same for `count` outputs at once (at most kMostBlock), each one's energy to
    // `energies`: the integer chain first, then the energies, which depend on no sample but
    // their own, so that their floating-point steps overlap; the arithmetic is push()'s.
    static constexpr std::size_t kMostBlock = 64;
    void push(const std::int64_t* decimated, std::size_t count, double* energies);

    // Samples pushed so far; the last one has index count() - 1.
    std::uint64_t count() const { return levels.size(); }

    // The low-passed signal at sample `index`, in input LSB. It lags the input by
    // levelDelay() samples.
    double level(std::uint64_t index) const { return double(levels[index]) * scale; }
    // The same as the chain's exact integer: level(index) is levelSum(index) x levelScale(),
    // a positive scale, so their order (a median's) is the same.
    std::int64_t levelSum(std::uint64_t index) const { return levels[index]; }
    double levelScale() const { return scale; }
    // levelSum() and slope() of `count` samples from `index` on, to `out`.
    void levelSums(std::uint64_t index, std::size_t count, std::int64_t* out) const
    {
        levels.read(index, count, out);
    }
    void slopes(std::uint64_t index, std::size_t count, double* out) const
    {
        slopeValues.read(index, count, out);
    }
    // Its slope: level(index) - level(index - slopeLag), in LSB per slopeLag samples.
    double slope(std::uint64_t index) const { return slopeValues[index]; }
    double levelDelay() const { return levelLag; }

private:
    Tuning tuning;
    double scale;               // from the integer sums to LSB
    double levelLag;            // samples
    double highPassInverse = 0; // 1 / Tuning::highPass where that is exact, else 0

    // The integer chain: exact, so a constant input gives exactly zero slope.
    History<std::int64_t, 64> input;     // decimator outputs
    History<std::int64_t, 64> sumA;      // moving sums of lowPassA inputs
    History<std::int64_t, 64> sumB;      // moving sums of lowPassB of those
    History<std::int64_t, 64> slopeInts; // the slopes, in the chain's integers
    std::int64_t runningA = 0, runningB = 0, runningSlope = 0;

    History<std::int64_t, kKept> levels; // runningB: the level, before its scale
    History<double, kKept> slopeValues;
    // |high-passed slope|^1.5, in units of 1 / kEnergyOne, and the sum of the window's.
    static constexpr double kEnergyOne = 65536;
    History<std::int64_t, 64> energies;
    std::int64_t runningEnergy = 0;
};

} // namespace detect
