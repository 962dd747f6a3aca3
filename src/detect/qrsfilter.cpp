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
    levels.fill(runningB);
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

    levels.push(runningB);
    const double s = double(slopeInt) * scale;
    slopeValues.push(s);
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
    count = std::min(count, kMostBlock);
    // The integer chain over the block in plain arrays: each ring's last `lag` values (the
    // oldest a sample of the block reads) ahead of the block's own, so that sample k reads
    // its lagged value at k of a pointer `lag` before the block, with no ring's wrap; the
    // rings then take the block's values. Every ring holds as many values (each push above
    // pushes one to each), so sample k of the block has index first + k in all of them,
    // and ring.back(lag - 1) before its push is ring[first + k - lag].
    constexpr std::size_t kLags = 64; // every lag is at most a ring's length
    const std::uint64_t first = input.size();
    const auto lagA = std::size_t(tuning.lowPassA), lagB = std::size_t(tuning.lowPassB);
    const auto lagSlope = std::size_t(tuning.slopeLag), lagHigh = std::size_t(tuning.highPass);
    const auto lagWindow = std::size_t(tuning.window);
    std::int64_t in[kLags + kMostBlock], sa[kLags + kMostBlock], sb[kLags + kMostBlock],
        si[kLags + kMostBlock];
    input.read(first - lagA, lagA, in + kLags - lagA);
    sumA.read(first - lagB, lagB, sa + kLags - lagB);
    sumB.read(first - lagSlope, lagSlope, sb + kLags - lagSlope);
    slopeInts.read(first - lagHigh, lagHigh, si + kLags - lagHigh);
    std::copy(decimated, decimated + count, in + kLags);
    const std::int64_t* inLag = in + kLags - lagA;
    const std::int64_t* saLag = sa + kLags - lagB;
    const std::int64_t* sbLag = sb + kLags - lagSlope;
    const std::int64_t* siLag = si + kLags - lagHigh;
    std::int64_t* saNew = sa + kLags;
    std::int64_t* sbNew = sb + kLags;
    std::int64_t* siNew = si + kLags;
    std::int64_t meanBlock[kMostBlock];
    double slopeBlock[kMostBlock];
    const double toLsb = scale;
    std::int64_t a = runningA, b = runningB, slope = runningSlope;
    for (std::size_t k = 0; k < count; ++k) {
        a += decimated[k] - inLag[k];
        saNew[k] = a;
        b += a - saLag[k];
        sbNew[k] = b;
        const std::int64_t slopeInt = b - sbLag[k];
        siNew[k] = slopeInt;
        slope += slopeInt - siLag[k];
        slopeBlock[k] = double(slopeInt) * toLsb;
        meanBlock[k] = slope;
    }
    input.write(first, decimated, count);
    sumA.write(first, saNew, count);
    sumB.write(first, sbNew, count);
    slopeInts.write(first, siNew, count);
    levels.write(first, sbNew, count);
    slopeValues.write(first, slopeBlock, count);
    input.advance(count);
    sumA.advance(count);
    sumB.advance(count);
    slopeInts.advance(count);
    levels.advance(count);
    slopeValues.advance(count);
    runningA = a;
    runningB = b;
    runningSlope = slope;
    // Each energy from its own slope and mean alone, as push() makes it.
    std::int64_t fixed[kLags + kMostBlock];
    energies.read(first - lagWindow, lagWindow, fixed + kLags - lagWindow);
    std::int64_t* fixedNew = fixed + kLags;
    const auto energyOf = [this](std::int64_t slopeInt, double mean) {
        const double magnitude = std::fabs((double(slopeInt) - mean) * scale);
        if (magnitude < 0)
            __builtin_unreachable(); // so the square root needs no test for errno
        return roundHalfUp(magnitude * std::sqrt(magnitude) * kEnergyOne);
    };
    if (highPassInverse > 0) {
        for (std::size_t k = 0; k < count; ++k)
            fixedNew[k] = energyOf(siNew[k], double(meanBlock[k]) * highPassInverse);
    } else {
        for (std::size_t k = 0; k < count; ++k)
            fixedNew[k] = energyOf(siNew[k], double(meanBlock[k]) / tuning.highPass);
    }
    const std::int64_t* fixedLag = fixed + kLags - lagWindow;
    std::int64_t energy = runningEnergy;
    for (std::size_t k = 0; k < count; ++k) {
        energy += fixedNew[k] - fixedLag[k];
        out[k] = double(energy) / kEnergyOne;
    }
    energies.write(first, fixedNew, count);
    energies.advance(count);
    runningEnergy = energy;
}

} // namespace detect
