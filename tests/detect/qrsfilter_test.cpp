// The filters fed a block at a time give, to the last bit, what they give a sample at a
// time: the levels, the slopes and the energies.

#include "detect/qrsfilter.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// A high-pass of 16 (its mean by a multiplication) and of 12 (by a division); blocks of
// every size up to the most, ending at any sample.
TEST(QrsFilter, BlocksGiveTheSamplesEnergiesLevelsAndSlopes)
{
    for (const int highPass : {16, 12}) {
        SCOPED_TRACE(highPass);
        detect::Tuning tuning;
        tuning.highPass = highPass;
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0, 3000);
        std::vector<std::int64_t> input;
        for (int i = 0; i < 3000; ++i) // a baseline step, then noise with beats in it
            input.push_back(
                std::int64_t((i > 1000 ? 20000 : 0) + noise(random) + (i % 250 < 6 ? 400000 : 0)));
        detect::QrsFilter one(tuning), block(tuning);
        one.prime(input[0]);
        block.prime(input[0]);
        std::vector<double> single, blocked;
        for (const std::int64_t v : input)
            single.push_back(one.push(v));
        std::size_t size = 1;
        for (std::size_t at = 0; at < input.size();
             size = size % detect::QrsFilter::kMostBlock + 1) {
            const std::size_t n = std::min(size, input.size() - at);
            double energies[detect::QrsFilter::kMostBlock];
            block.push(input.data() + at, n, energies);
            blocked.insert(blocked.end(), energies, energies + n);
            at += n;
        }
        ASSERT_EQ(blocked.size(), single.size());
        for (std::size_t i = 0; i < single.size(); ++i)
            ASSERT_EQ(blocked[i], single[i]) << "sample " << i;
        ASSERT_EQ(block.count(), one.count());
        for (std::uint64_t i = one.count() - detect::QrsFilter::kKept; i < one.count(); ++i) {
            ASSERT_EQ(block.level(i), one.level(i)) << i;
            ASSERT_EQ(block.slope(i), one.slope(i)) << i;
        }
    }
}

} // namespace
