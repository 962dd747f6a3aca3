// The paced-beat rule on a record's own samples: made beats, each the jumps between
// neighbouring samples at 360 Hz as records 217, 102, 222, 114 and 201 show them (ADC units of
// those records), fed to a RateSpikeFinder and judged by the rule's defaults, and by the
// rule without its test of the excursion's order and length, which each rejected case
// passes (so the case shows what that test is for).

#include "detect/ownspike.h"
#include "detect/ratespikefinder.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace detect::test {
namespace {

struct SpikeCase {
    const char* name;
    std::vector<float> jumps; // the beat's jumps at 360 Hz, the spike among them
    bool paced;               // what the rule must say
};

// A second of flat baseline, the jumps, then the ventricles' own complex (a slow swing of
// `complex` down and back over 120 ms, reaching beyond the spike) and a second of baseline; at
// `rate`, each 360 Hz jump spread evenly over rate / 360 samples. Returns the values and, through
// `spikeAt`, the own sample where the jumps start.
std::vector<float> madeBeat(const std::vector<float>& jumps, float complex, int perStep,
                            std::size_t* spikeAt)
{
    std::vector<float> x(std::size_t(360 * perStep), 0.0f);
    *spikeAt = x.size();
    float v = 0;
    for (const float j : jumps)
        for (int k = 0; k < perStep; ++k)
            x.push_back(v += j / float(perStep));
    const int swing = 43 * perStep; // 120 ms
    for (int k = 0; k < swing; ++k)
        x.push_back(v - complex * float(std::sin(M_PI * (k + 1) / swing)));
    x.resize(x.size() + std::size_t(360 * perStep), x.back());
    return x;
}

TEST(OwnSpike, PacingSpikesAgainstNarrowRWaves)
{
    const SpikeCase cases[] = {
        // 217: the recorder's fall after the pulse slower than its rise (a jump back under
        // half the jump) and the whole spike over in 9 samples, a tall complex after it.
        {"paced, a slow return (217)",
         {360, 557, 786, 1311, 2327, 2851, 2359, 229, -1442, -1835, -1114, -557, -459, -360},
         true},
        // 102: a quick return, the spike the beat's tallest part.
        {"paced, a quick return (102)",
         {131, 229, 328, 688, 1507, 2359, 1475, -885, -1933, -1311, -295},
         true},
        // 222: an R wave rising over 8 samples, its steep fall taken for the spike and the
        // rise before it for the jump back.
        {"a slowly rising R wave with a steep fall (222)",
         {524, 623, 819, 819, 1147, 1638, 1835, 1147, 33, -1507, -2490, -2130, -1114, -164},
         false},
        // 114: an R wave rising over 5 samples and falling over 3, the whole as brief as
        // 217's spike, but its steepest jump is its fall, the jump back the rise before it.
        {"a narrow R wave whose fall is its steepest jump (114)",
         {524, 655, 852, 754, 655, -197, -819, -1311, -852, -164},
         false},
        // 201: the steepest jump ends a rise of 8 samples, and the fall comes after it.
        {"a slow rise ending in its steepest jump (201)",
         {295, 393, 557, 721, 786, 852, 1049, 688, 164, -360, -459, -229, -164, -98},
         false},
    };
    PaceRule without;
    without.leads = false;
    without.lasts = HUGE_VAL;
    for (const SpikeCase& c : cases)
        for (const int perStep : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + (perStep == 1 ? ", 360 Hz" : ", 720 Hz"));
            float top = 0, v = 0;
            for (const float j : c.jumps) {
                v += j;
                top = std::max(top, std::fabs(v));
            }
            std::size_t at = 0;
            const std::vector<float> x = madeBeat(c.jumps, 1.5f * top, perStep, &at);
            RateSpikeFinder finder(360.0 * perStep);
            finder.process(x);
            // The R peak a few slots after the spike, as the detector places it.
            const std::uint64_t peak = std::uint64_t(at * 300 / (360 * perStep)) + 4;
            const OwnSpike s = ownSpikeNear(finder, peak, PaceRule{}.apart);
            EXPECT_EQ(isPacingSpike(s, PaceRule{}), c.paced)
                << "follows " << s.turn.follows << ", lasts " << s.turn.lasts * 360
                << " samples at 360 Hz, back " << s.turn.back / s.spike.jump << ", share "
                << s.turn.rise / s.span << ", steep " << s.spike.jump / s.other;
            EXPECT_TRUE(isPacingSpike(s, without));
        }
}

} // namespace
} // namespace detect::test
