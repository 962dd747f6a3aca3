#include "formfixture.h"

// The refresh that finds the buffer full hands it back, sets the level when AutoSet is
// ticked and draws the trigger line.
class EndOfSweep : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        press();
    }
    void fillBuffer() { pushSamples(form->state.waveHdr.dwBufferLength / 2); }
    std::uint32_t flags() { return readFlags(form->state.waveHdr); }
    static constexpr QRgb kPaleCyan = qRgb(0xC0, 0xFF, 0xFF);
};

TEST_F(EndOfSweep, HandsTheFullBufferBackAndSetsTheLevelFromThePeak)
{
    struct Case {
        int height;
        std::int32_t peak;
        const char* level;
    };
    const Case cases[] = {
        {261, 5, "0.5"},
        {240, 6, "0.025"},
        {265, 57, "0.215094339622642"},
    };
    for (const Case& c : cases) {
        useGraph(525, c.height);
        fillBuffer();
        ASSERT_EQ(flags(), WHDR_DONE | WHDR_PREPARED);
        form->state.peakY = c.peak; // the silent samples cannot raise it
        tick();
        EXPECT_EQ(flags(), WHDR_PREPARED | WHDR_INQUEUE) << "handed back";
        EXPECT_EQ(form->TriggerLevel.text(), c.level) << c.peak;
        EXPECT_EQ(form->state.peakY, 0);
    }
    // The buffer is filled again from its first sample.
    const std::int16_t block[] = {1234};
    script->push(block);
    EXPECT_EQ(form->state.samples[0], 1234);
}

TEST_F(EndOfSweep, ActsOnlyWhileRecordingOnAFlagsWordOfExactlyThree)
{
    fillBuffer();
    form->state.peakY = 40;
    // 3 plus another bit: not a full buffer.
    std::atomic_ref<std::uint32_t>(form->state.waveHdr.dwFlags).store(3 | 8);
    tick();
    EXPECT_EQ(flags(), 3u | 8u);
    EXPECT_EQ(form->TriggerLevel.text(), ".5");
    EXPECT_EQ(form->state.peakY, 40);

    // Stopped: the header reads 3, but the caption says no capture runs.
    press();
    std::atomic_ref<std::uint32_t>(form->state.waveHdr.dwFlags).store(3);
    tick();
    EXPECT_EQ(flags(), WHDR_DONE | WHDR_PREPARED);
    EXPECT_EQ(form->TriggerLevel.text(), ".5");
}

TEST_F(EndOfSweep, TypedLevelIsKeptAndItsLineDrawn)
{
    form->AutoTrigger.setValue(0);
    form->AutoTrigger.click();
    form->TriggerLevel.setText("0.5");
    form->state.peakY = 40;
    fillBuffer();
    tick();
    EXPECT_EQ(flags(), WHDR_PREPARED | WHDR_INQUEUE);
    EXPECT_EQ(form->TriggerLevel.text(), "0.5");
    EXPECT_EQ(form->state.peakY, 40);
    // 0.5 x 261 / 2 above the centre: y = -65.25, row 65, across the whole graph.
    for (int x = 10; x < 532; x += 50)
        EXPECT_EQ(pixel(x, 65), kPaleCyan) << x;
}

TEST_F(EndOfSweep, LevelThatIsNotANumberDrawsNoLine)
{
    form->AutoTrigger.setValue(0);
    form->AutoTrigger.click();
    form->TriggerLevel.setText("abc");
    fillBuffer();
    tick();
    EXPECT_EQ(flags(), WHDR_PREPARED | WHDR_INQUEUE); // handed back all the same
    EXPECT_EQ(form->TriggerLevel.text(), "abc");
    const QImage& image = form->Picture1.image();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_NE(image.pixel(x, y), kPaleCyan) << x << "," << y;
}
