#include "detect/qrsfilter.h"

#include "detect/cicdecimator.h"

#include <algorithm>
#include <cmath>

namespace detect {

namespace {

// llround of a value at least 0 and under 2^63, inline (llround is a call into libm): the
// fraction left by truncation is exact, so halves go up as llround sends them.
std::int64_t roundHalfUp(double v)
{
    const auto whole = std::int64_t(v);
    // Without a branch: the fraction is as likely under a half as over it.
    return whole + std::int64_t(v - double(whole) >= 0.5);
}

} // namespace

QrsFilter::QrsFilter(const Tuning& t)
    : tuning(t), scale(1.0 / (double(CicDecimator::kGain) * t.lowPassA * t.lowPassB)),
      levelLag((t.lowPassA - 1 + t.lowPassB - 1) / 2.0)
{
    // Dividing by a power of two is multiplying by its inverse, to the last bit; any other
    // length is divided by.
    if (t.highPass > 0 && (t.highPass & (t.highPass - 1)) == 0)
        highPassInverse = 1.0 / t.highPass;
}

void QrsFilter::prime(std::int64_t decimated)
{
    input.fill(decimated);
    sumA.fill(decimated * tuning.lowPassA);
    sumB.fill(decimated * tuning.lowPassA * tuning.lowPassB);
    runningA = decimated * tuning.lowPassA;
    runningB = decimated * tuning.lowPassA * tuning.lowPassB;
    levelSums.fill(runningB);
    // The rings' absolute indices start at 0 with the first push; their contents already
    // hold the primed history.
}

double QrsFilter::push(std::int64_t decimated)
{
    // Moving sums as running sums: add the newest, drop the one that leaves the window.
    runningA += decimated - input.back(std::size_t(tuning.lowPassA - 1));
    input.push(decimated);
    runningB += runningA - sumA.back(std::size_t(tuning.lowPassB - 1));
    sumA.push(runningA);
    const std::int64_t slopeInt = runningB - sumB.back(std::size_t(tuning.slopeLag - 1));
    sumB.push(runningB);

    // The slope less its mean over the last highPass samples: a high-pass near 8 Hz, so
    // that the energy is that of the QRS's band and a slow swing of the baseline (an
    // electrode's motion, a step) weighs less however tall it is. The slopes' running sum
    // is in integers, exact like the chain above.
    runningSlope += slopeInt - slopeInts.back(std::size_t(tuning.highPass - 1));
    slopeInts.push(slopeInt);

    levelSums.push(runningB);
    const double s = double(slopeInt) * scale;
    slopes.push(s);
    const double mean = highPassInverse > 0 ? double(runningSlope) * highPassInverse
                                            : double(runningSlope) / tuning.highPass;
    const double band = (double(slopeInt) - mean) * scale;
    // The energy in fixed point, to 2^-16 of an LSB^1.5: its window's sum is then a running
    // sum in integers, exact however long it runs (a running sum of doubles would keep
    // rounding residue forever), and silence gives exactly zero.
    const double magnitude = std::fabs(band);
    const auto fixedEnergy = roundHalfUp(magnitude * std::sqrt(magnitude) * kEnergyOne);
    runningEnergy += fixedEnergy - energies.back(std::size_t(tuning.window - 1));
    energies.push(fixedEnergy);
    return double(runningEnergy) / kEnergyOne;
}

void QrsFilter::push(const std::int64_t* decimated, std::size_t count, double* out)
{
    std::int64_t slopeBlock[kMostBlock], meanBlock[kMostBlock];
    count = std::min(count, kMostBlock);
    // The integer chain, its running sums in locals.
    std::int64_t a = runningA, b = runningB, slope = runningSlope;
    for (std::size_t k = 0; k < count; ++k) {
        a += decimated[k] - input.back(std::size_t(tuning.lowPassA - 1));
        input.push(decimated[k]);
        b += a - sumA.back(std::size_t(tuning.lowPassB - 1));
        sumA.push(a);
        const std::int64_t slopeInt = b - sumB.back(std::size_t(tuning.slopeLag - 1));
        sumB.push(b);
        slope += slopeInt - slopeInts.back(std::size_t(tuning.highPass - 1));
        slopeInts.push(slopeInt);
        levelSums.push(b);
        slopes.push(double(slopeInt) * scale);
        slopeBlock[k] = slopeInt;
        meanBlock[k] = slope;
    }
    runningA = a;
    runningB = b;
    runningSlope = slope;
    // Each energy from its own slope and mean alone, as push() makes it.
    std::int64_t fixed[kMostBlock];
    for (std::size_t k = 0; k < count; ++k) {
        const double mean = highPassInverse > 0 ? double(meanBlock[k]) * highPassInverse
                                                : double(meanBlock[k]) / tuning.highPass;
        const double band = (double(slopeBlock[k]) - mean) * scale;
        const double magnitude = std::fabs(band);
        fixed[k] = roundHalfUp(magnitude * std::sqrt(magnitude) * kEnergyOne);
    }
    std::int64_t energy = runningEnergy;
    for (std::size_t k = 0; k < count; ++k) {
        energy += fixed[k] - energies.back(std::size_t(tuning.window - 1));
        energies.push(fixed[k]);
        out[k] = double(energy) / kEnergyOne;
    }
    runningEnergy = energy;
}

} // namespace detect
