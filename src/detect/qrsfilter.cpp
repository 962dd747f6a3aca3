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
    // The integer chain, its running sums and the rings' count in locals: every ring holds
    // as many values (each push above pushes one to each), so sample k of the block has
    // index first + k in all of them, and ring.back(lag - 1) before its push is
    // ring[first + k - lag].
    const std::uint64_t first = input.size();
    const auto lagA = std::uint64_t(tuning.lowPassA), lagB = std::uint64_t(tuning.lowPassB);
    const auto lagSlope = std::uint64_t(tuning.slopeLag), lagHigh = std::uint64_t(tuning.highPass);
    const auto lagWindow = std::uint64_t(tuning.window);
    const double toLsb = scale;
    std::int64_t a = runningA, b = runningB, slope = runningSlope;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t i = first + k;
        a += decimated[k] - input[i - lagA];
        input.write(i, decimated[k]);
        b += a - sumA[i - lagB];
        sumA.write(i, a);
        const std::int64_t slopeInt = b - sumB[i - lagSlope];
        sumB.write(i, b);
        slope += slopeInt - slopeInts[i - lagHigh];
        slopeInts.write(i, slopeInt);
        levelSums.write(i, b);
        slopes.write(i, double(slopeInt) * toLsb);
        slopeBlock[k] = slopeInt;
        meanBlock[k] = slope;
    }
    input.advance(count);
    sumA.advance(count);
    sumB.advance(count);
    slopeInts.advance(count);
    levelSums.advance(count);
    slopes.advance(count);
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
        const std::uint64_t i = first + k;
        energy += fixed[k] - energies[i - lagWindow];
        energies.write(i, fixed[k]);
        out[k] = double(energy) / kEnergyOne;
    }
    energies.advance(count);
    runningEnergy = energy;
}

} // namespace detect
