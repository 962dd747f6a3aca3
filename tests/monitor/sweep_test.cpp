#include "monitor/bytecounter.h"
#include "monitor/sweep.h"

#include <gtest/gtest.h>

using monitor::captureOffset;
using monitor::sweepColumn;

TEST(SweepColumn, OffsetWithinTheBufferMapsToAColumnLeftOfTheRightEdge)
{
    struct Case {
        double offset;
        std::int32_t length;
        double width;
        std::int16_t column;
    };
    const Case cases[] = {
        {0, 529200, 525, 0},        {1008, 529200, 525, 1},           {1007, 529200, 525, 0},
        {529199, 529200, 525, 524}, {1763999, 1764000, 32766, 32765}, {88200, 88201, 1, 0},
        {100, 529200, 0, 0}, // a graph without columns
        {100, 0, 525, 0},    // no capture length
    };
    for (const Case& c : cases)
        EXPECT_EQ(sweepColumn(c.offset, c.length, c.width), c.column)
            << c.offset << " of " << c.length << " on " << c.width;
}

TEST(CaptureOffset, IsTheByteCountModuloTheLength)
{
    EXPECT_EQ(captureOffset(529200, 529200), 0);
    EXPECT_EQ(captureOffset(529201, 529200), 1);
    EXPECT_EQ(captureOffset(123, 0), 0);
    // Past 2^31 and 2^32 the offset stays within the buffer.
    const std::uint64_t past = (std::uint64_t(1) << 32) + 5;
    EXPECT_EQ(captureOffset(past, 1764000), std::int64_t(past % 1764000));
}

TEST(ByteCounter, ExtendsTheDeviceCountAcrossItsWrap)
{
    monitor::ByteCounter counter;
    EXPECT_EQ(counter.extend(100), 100u);
    EXPECT_EQ(counter.extend(0x7FFFFFF0u), 0x7FFFFFF0u);
    EXPECT_EQ(counter.extend(0x80001000u), 0x80001000u); // past 2^31: still growing
    EXPECT_EQ(counter.extend(0xFFFFF000u), 0xFFFFF000u);
    EXPECT_EQ(counter.extend(0x00000400u), 0x100000400u); // wrapped at 2^32
    EXPECT_EQ(counter.extend(0x00001000u), 0x100001000u);
    EXPECT_EQ(counter.extend(0x00001000u), 0x100001000u); // no progress is no wrap
    counter.reset();
    EXPECT_EQ(counter.extend(88200), 88200u);
}
