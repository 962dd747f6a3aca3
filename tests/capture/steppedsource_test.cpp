/*
 * Tests an input that moves only when told to: advanceTo takes the total number of samples since
 * the input began, and the device's position and buffer are checked right after it, with no
 * waiting. The feed is shared with the factory and outlives each device opened on it, so a test
 * can advance it before the start or after a close. Sample values follow from their index in the
 * input, so the first one recorded shows where recording began.
 */
#include "capture/inputs/inputs.h"
#include "capture/sources/steppedsource.h"
#include "countingreader.h"
#include "recordingtest.h"

namespace {

using capture::SteppedSource;

class Stepped : public RecordingTest {
protected:
    std::shared_ptr<SteppedSource::Feed> feed(std::uint64_t length)
    {
        return std::make_shared<SteppedSource::Feed>(countingOpener(length));
    }
};

// By each time t, every sample the input produced by then: floor(t x 44,100 / 1000).
TEST_F(Stepped, DeliversEverySampleProducedByTheTimeAndReportsTheEnd)
{
    // At 7 ms, 308.7 samples round down to 308.
    const std::pair<std::uint64_t, std::uint32_t> times[] = {
        {0, 0}, {1, 44}, {2, 88}, {7, 308}, {50, 2205}, {333, 14685}, {1000, 44100}, {2999, 132255},
    };
    // Ends between two steps: 3,000 ms asks for 132,300 samples, but only 17 of the last 45 exist.
    constexpr std::uint64_t kLength = 132255 + 17;
    auto input = feed(kLength);
    // The buffer holds more than the whole input, so it never has to be handed back.
    ASSERT_NO_FATAL_FAILURE(record(SteppedSource::factory(input), 200000));
    for (const auto& [ms, samples] : times) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(SteppedSource::samplesByMs(ms), samples);
        EXPECT_TRUE(input->advanceTo(SteppedSource::samplesByMs(ms)));
        EXPECT_EQ(position(), samples * 2);
        EXPECT_EQ(input->produced(), samples);
    }

    EXPECT_FALSE(input->advanceTo(SteppedSource::samplesByMs(3000)));
    EXPECT_TRUE(input->ended());
    EXPECT_EQ(input->produced(), kLength);
    EXPECT_EQ(position(), kLength * 2);
    EXPECT_FALSE(input->advanceTo(SteppedSource::samplesByMs(3050)));
    EXPECT_EQ(input->produced(), kLength);

    const std::vector<std::int16_t> got = recorded();
    ASSERT_EQ(got.size(), kLength);
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], CountingReader::valueAt(i)) << i;
}

// The input plays on while nothing records it, and across a close and a new open.
TEST_F(Stepped, SamplesWhileNotStartedAreDroppedAndTheInputPlaysOn)
{
    auto input = feed(CountingReader::kEndless);
    ASSERT_EQ(open(SteppedSource::factory(input)), MMSYSERR_NOERROR);
    ASSERT_NO_FATAL_FAILURE(queue(10000));
    // Samples 0 to 999 pass unrecorded, so the later advance to 1500 records 500 samples, 1,000
    // bytes, beginning with number 1000.
    EXPECT_TRUE(input->advanceTo(1000)); // open, not started
    ASSERT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
    EXPECT_TRUE(input->advanceTo(1500));
    EXPECT_EQ(position(), 1000u);
    EXPECT_EQ(recorded().front(), CountingReader::valueAt(1000));

    ASSERT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
    // TearDown closes any nonzero handle, and this one is closed already.
    hwi = 0;
    EXPECT_TRUE(input->advanceTo(2000)); // closed
    // A new service on the same feed: the device's position restarts at zero while the input stays
    // at 2000.
    ASSERT_NO_FATAL_FAILURE(record(SteppedSource::factory(input), 10000));
    EXPECT_TRUE(input->advanceTo(2100));
    EXPECT_EQ(position(), 200u);
    EXPECT_EQ(recorded().front(), CountingReader::valueAt(2000));
}

TEST_F(Stepped, OneDeviceAtATimeRecordsAFeed)
{
    auto input = feed(CountingReader::kEndless);
    ASSERT_EQ(open(SteppedSource::factory(input)), MMSYSERR_NOERROR);
    const WAVEFORMATEX format = capture::captureFormat();
    HWAVEIN second = 0;
    // Calls waveInOpen directly because the fixture's open() would replace the service, and with
    // it the first device.
    EXPECT_EQ(waveInOpen(&second, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(second, 0u);
}

TEST_F(Stepped, AFileThatCannotBeReadFailsTheOpenAndEndsAtOnce)
{
    capture::InputSpec wanted;
    wanted.kind = capture::InputSpec::Kind::File;
    wanted.path = "no-such-recording.wav";
    // Making the feed succeeds even though the file is missing; the failure shows when the device
    // opens.
    auto feed = capture::makeSteppedFeed(wanted);
    ASSERT_TRUE(feed);
    const auto input = *feed;
    EXPECT_EQ(open(SteppedSource::factory(input)), MMSYSERR_READERROR);
    EXPECT_EQ(hwi, 0u);
    EXPECT_EQ(errorText(MMSYSERR_READERROR),
              "The recording input cannot be read. Audio file 'no-such-recording.wav': No such "
              "file or directory.");
    // A failed input reports its end at the first advance, so a loop that steps it stops.
    EXPECT_FALSE(input->advanceTo(1));
    EXPECT_EQ(input->produced(), 0u);
    ASSERT_FALSE(input->openFailure());
    EXPECT_EQ(input->openFailure().error().code, capture::ErrorCode::Unreadable);
}

} // namespace
