#include "formfixture.h"
#include "testwavein.h"

// The sweep refresh, driven tick by tick from a scripted device. The graph is 525 x 261
// pixels and the capture 6 s (529,200 bytes), so 1,008 bytes make one column. A value v is
// drawn on row 130 - v.
class SweepRefresh : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        useGraph525();
        press();
        ASSERT_EQ(form->Command1.caption(), "Stop Recording");
    }

    // Columns whose every row shows what an erase box leaves: outline columns in the back
    // colour, inner columns in the window's face colour (row 0 is outline too; the lower
    // outline falls on row 261, off the graph), apart from trace pixels on the centre row.
    void expectErased(int from, int to, bool withTrace, int boxRight = -1)
    {
        if (boxRight < 0)
            boxRight = to;
        for (int x = from; x <= to; ++x)
            for (int y = 0; y < 261; ++y) {
                const bool edge = x == from || x == boxRight || y == 0;
                QRgb want = edge ? backColour() : faceColour();
                if (withTrace && y == 130)
                    want = traceColour();
                ASSERT_EQ(pixel(x, y), want) << "x " << x << " y " << y;
            }
    }
    void expectMarked(int from, int to)
    {
        for (int x = from; x <= to; ++x)
            ASSERT_EQ(pixel(x, 50), qRgb(255, 0, 0)) << "x " << x;
    }
};

TEST_F(SweepRefresh, FirstRefreshComputesColumnZeroAndDrawsNoSegment)
{
    markGraph();
    pushSamples(5 * 504 + 10); // 5,060 bytes: column 5
    tick();
    EXPECT_EQ(form->Text1.text(), "5060");
    EXPECT_EQ(form->state.sweepFrom, 0);
    EXPECT_EQ(form->state.sweepTo, 5);
    // The box between columns 1 and 0 is all outline; nothing else is touched.
    for (int y = 0; y < 261; ++y) {
        ASSERT_EQ(pixel(0, y), backColour()) << y;
        ASSERT_EQ(pixel(1, y), backColour()) << y;
    }
    expectMarked(2, 524);
}

TEST_F(SweepRefresh, TraceTrailsTheMeasuredColumnByOneRefresh)
{
    markGraph();
    pushSamples(5 * 504 + 10);
    tick(); // measures column 5
    pushSamples(5 * 504 + 10);
    tick(); // draws 0..5, measures 10
    EXPECT_EQ(form->Text1.text(), "10120");
    expectErased(1, 5, true);
    EXPECT_EQ(pixel(0, 130), traceColour()); // the first segment starts at column 0
    expectMarked(6, 524);
    EXPECT_EQ(form->state.sweepFrom, 5);
    EXPECT_EQ(form->state.sweepTo, 10);
}

TEST_F(SweepRefresh, SegmentsJoinTheColumnValues)
{
    // Columns 0..2 at full positive scale, column 3 at full negative scale.
    auto& s = form->state;
    pushSamples(4 * 504);
    for (int i = 0; i <= 3 * 504 - 1; ++i)
        s.samples[std::size_t(i)] = 32767;
    for (int i = 3 * 504; i <= 4 * 504; ++i)
        s.samples[std::size_t(i)] = -32768;
    tick();
    tick();
    // Values: 130 for columns 0..2 (row 0; column 2 ends on the first negative sample,
    // which moves its mean only a little), -130 for column 3 (row 260).
    EXPECT_EQ(pixel(1, 0), traceColour());
    EXPECT_EQ(pixel(2, 0), traceColour());
    EXPECT_EQ(pixel(3, 260), traceColour());
    for (int y = 0; y < 261; ++y) // the steep segment from column 2 to 3 leaves no gap
        ASSERT_TRUE(pixel(2, y) == traceColour() || pixel(3, y) == traceColour()) << y;
    EXPECT_EQ(s.peakY, 130);
}

TEST_F(SweepRefresh, UnchangedCursorComputesOneColumnAndDrawsNoSegment)
{
    auto& s = form->state;
    s.sweepFrom = 100;
    s.sweepTo = 100;
    s.samples.fill(20000); // any segment would show well above the centre line
    markGraph();
    tick();
    for (int y = 0; y < 261; ++y) {
        ASSERT_EQ(pixel(100, y), backColour()) << y;
        ASSERT_EQ(pixel(101, y), backColour()) << y;
    }
    expectMarked(0, 99);
    expectMarked(102, 524);
    EXPECT_EQ(s.peakY, 80); // column 100 was computed
}

TEST_F(SweepRefresh, WrapErasesBothEndsAndJoinsNoSegmentAcrossTheEdge)
{
    auto& s = form->state;
    s.sweepFrom = 500;
    s.sweepTo = 10;
    markGraph();
    tick();
    expectErased(0, 10, true);
    expectErased(501, 524, true, 525); // the box runs on to column 525, past the last pixel
    expectMarked(11, 499);
    EXPECT_EQ(pixel(500, 130), traceColour()); // the segment from 500 to 501
    EXPECT_EQ(pixel(500, 50), qRgb(255, 0, 0));
    EXPECT_EQ(s.sweepFrom, 10);
}

TEST_F(SweepRefresh, FullBufferShowsOffsetZeroAndColumnZero)
{
    pushSamples(529200 / 2);
    tick();
    EXPECT_EQ(form->Text1.text(), "0");
    EXPECT_EQ(form->state.sweepTo, 0);
}

TEST_F(SweepRefresh, FailedPositionQueryGivesColumnZero)
{
    pushSamples(50 * 504);
    waveInClose(form->state.hWaveIn); // the device goes away behind the window's back
    tick();
    EXPECT_EQ(form->Text1.text(), "0");
    EXPECT_EQ(form->state.sweepTo, 0);
}

// A capture running for hours: the device's 32-bit count passes 2^31 (negative if read as
// signed) and wraps at 2^32; the read-out and the column carry on without a jump.
TEST_F(SweepRefresh, ByteCountPastTwoToThe31AndAcrossItsWrap)
{
    constexpr std::uint64_t kLength = 529200;
    for (const std::uint64_t start :
         {(std::uint64_t(1) << 31) - 2000, (std::uint64_t(1) << 32) - 2000}) {
        ASSERT_EQ(capture::presetPositionForTest(form->state.hWaveIn, std::uint32_t(start)),
                  MMSYSERR_NOERROR);
        tick();
        EXPECT_EQ(form->Text1.text(), QString::number(start % kLength));
        pushSamples(2000); // 4,000 bytes: past the boundary
        tick();
        const std::uint64_t now = start + 4000;
        EXPECT_EQ(form->Text1.text(), QString::number(now % kLength)) << start;
        EXPECT_EQ(form->state.sweepTo, std::int32_t(double(now % kLength) / kLength * 525));
    }
}
