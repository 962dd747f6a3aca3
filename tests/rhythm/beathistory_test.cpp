#include "rhythm/beathistory.h"

#include <gtest/gtest.h>

namespace {

// Past its bound the oldest beats go and the size stays; times can still be found.
TEST(BeatHistory, KeepsTheNewestUpToItsBound)
{
    rhythm::BeatHistory history(5);
    for (int i = 0; i < 8; ++i)
        history.add({1000.0 * i, 1000.0, 60.0});
    EXPECT_EQ(history.size(), 5u);
    EXPECT_EQ(history.total(), 8u);
    EXPECT_DOUBLE_EQ(history[0].timeMs, 3000);
    EXPECT_DOUBLE_EQ(history.back().timeMs, 7000);
    EXPECT_EQ(history.firstFrom(0), 0u);
    EXPECT_EQ(history.firstFrom(4500), 2u); // 5000 ms
    EXPECT_EQ(history.firstFrom(5000), 2u);
    EXPECT_EQ(history.firstFrom(7001), 5u);

    history.clear();
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(history.total(), 0u);
    history.add({1, std::nullopt, std::nullopt});
    EXPECT_DOUBLE_EQ(history[0].timeMs, 1);
}

TEST(BeatHistory, HoldsADayAtTheFastestRate)
{
    const rhythm::BeatHistory history;
    EXPECT_EQ(history.capacity(), 24u * 60 * 250);
}

} // namespace
