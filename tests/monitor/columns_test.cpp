#include "capture/wavein/captureformat.h"
#include "monitor/columns.h"
#include "monitor/graphtime.h"

#include <gtest/gtest.h>
#include <vector>

using monitor::kLastSample;
using monitor::kSampleCount;
using monitor::Slice;
using monitor::sliceOf;

// 6-second capture: 529,200 bytes, 264,600 samples, on a graph 525 pixels wide.
TEST(SliceOf, SixSecondCaptureOnA525PixelGraph)
{
    struct Case {
        std::int16_t column;
        Slice slice;
    };
    const Case cases[] = {
        {0, {0, 504}},           {1, {504, 1008}},
        {333, {167831, 168336}}, // 333/525 rounds before the product: one below exact
        {524, {264096, 264600}}, // ends on the first sample past the capture
        {525, {264600, 265104}}, // wholly past the capture
    };
    for (const Case& c : cases)
        EXPECT_EQ(sliceOf(c.column, 525, 529200), c.slice) << "column " << c.column;
}

TEST(SliceOf, NeighboursShareTheirBoundarySample)
{
    for (std::uint32_t length : {529200u, 1764000u, 88201u, 220500u})
        for (double width : {525.0, 532.0, 14.0, 1.0, 4000.0})
            for (int c = 0; c < int(width); ++c)
                ASSERT_EQ(sliceOf(std::int16_t(c), width, length).end,
                          sliceOf(std::int16_t(c + 1), width, length).start)
                    << "length " << length << " width " << width << " column " << c;
}

TEST(SliceOf, LongestCaptureLimitsTheLastColumnToTheSpareSample)
{
    // 20 s: column W starts at sample 882000, and its end is held there.
    EXPECT_EQ(sliceOf(525, 525, 1764000), (Slice{882000, kLastSample}));
    // Past the limit the start runs on while the end is held: no samples at all.
    EXPECT_GT(sliceOf(600, 525, 1764000).start, sliceOf(600, 525, 1764000).end);
}

TEST(SliceMean, RoundsHalvesToEvenAndKeepsTheSign)
{
    std::vector<std::int16_t> buffer(kSampleCount, 0);
    struct Case {
        std::vector<std::int16_t> samples;
        std::int32_t mean;
    };
    const Case cases[] = {
        {{7}, 7}, // one sample: itself
        {{-32768}, -32768},
        {{1, 2}, 2},    // 1.5
        {{2, 3}, 2},    // 2.5
        {{-1, -2}, -2}, // -1.5
        {{32767, 32767, 32767}, 32767},
        {{-32768, -32768, -32767, -32767}, -32768}, // -32767.5
    };
    for (const Case& c : cases) {
        std::copy(c.samples.begin(), c.samples.end(), buffer.begin() + 100);
        const Slice slice{100, 100 + std::int32_t(c.samples.size()) - 1};
        EXPECT_EQ(monitor::sliceMean(buffer, slice), c.mean) << "first " << c.samples[0];
    }
    EXPECT_EQ(monitor::sliceMean(buffer, Slice{kLastSample + 5, kLastSample}), 0);
}

TEST(SliceMean, WholeBufferOfFullScaleDoesNotOverflow)
{
    std::vector<std::int16_t> buffer(kSampleCount, 32767);
    EXPECT_EQ(monitor::sliceMean(buffer, Slice{0, kLastSample}), 32767);
}

TEST(MeanToPixels, ScalesFullRangeToTheGraphHeightRoundingHalvesToEven)
{
    struct Case {
        std::int32_t mean;
        double height;
        std::int32_t y;
    };
    const Case cases[] = {
        {128, 256, 0},                          // 0.5
        {384, 256, 2},                          // 1.5
        {640, 256, 2},                          // 2.5
        {-384, 256, -2},     {32767, 261, 130}, // just under H/2
        {-32768, 261, -130},                    // -130.5
        {0, 261, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(monitor::meanToPixels(c.mean, c.height), c.y) << c.mean << " on " << c.height;
}

TEST(CaptureLength, GraphTimeTimesBytesPerSecondHalvesToEven)
{
    EXPECT_EQ(monitor::captureLengthBytes(6), 529200u);
    EXPECT_EQ(monitor::captureLengthBytes(20), 1764000u);
    EXPECT_EQ(monitor::captureLengthBytes(1.00001), 88201u); // odd
    EXPECT_EQ(monitor::captureLengthBytes(2.5), 220500u);
    EXPECT_EQ(monitor::captureLengthBytes(0), std::nullopt);
    EXPECT_EQ(monitor::captureLengthBytes(1e300), std::nullopt);

    const WAVEFORMATEX f = capture::captureFormat();
    EXPECT_EQ(f.nBlockAlign, 2);
    EXPECT_EQ(f.nAvgBytesPerSec, 88200u);
}
