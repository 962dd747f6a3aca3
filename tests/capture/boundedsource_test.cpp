#include "capture/recording/recordingsource.h"
#include "capture/sources/boundedsource.h"
#include "recordingtest.h"
#include "soundfiles.h"
#include "stucksource.h"

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using capture::StuckSource;

// Waits, generously, for what a thread of the source does by itself.
template <typename Condition> bool eventually(Condition condition)
{
    for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(1ms))
        if (condition())
            return true;
    return condition();
}

// A device whose source hangs in stop or close, as PortAudio does under a frozen audio
// server, recording into a file: the wave-input calls come back after the limit, the
// device writes nothing more, the file holds what arrived, and the source is let go.
class FrozenDevice : public RecordingTest {
protected:
    void TearDown() override { letGo(); }

    // Closes the device, lets whatever hangs return, and waits for the source to end.
    void letGo()
    {
        if (script)
            script->release();
        RecordingTest::TearDown();
        hwi = 0;
        if (script) {
            EXPECT_TRUE(eventually([&] { return script->destroyed.load(); }))
                << "the source let go was never ended";
        }
        script.reset();
    }

    void recordFrom(StuckSource::Hang hang)
    {
        script = std::make_shared<StuckSource::Script>(hang);
        capture::RecordingSettings settings;
        settings.path = folder.file("frozen.wav").string();
        recording = std::make_shared<capture::Recording>(std::move(settings));
        auto stuck = [script = script] {
            // A short limit: the test waits for it to run out.
            return std::make_unique<capture::BoundedSource>(std::make_unique<StuckSource>(script),
                                                            200ms);
        };
        record(capture::RecordingSource::factory(stuck, recording), 44100 * 4);
        ASSERT_TRUE(eventually([&] { return script->delivered.load() >= 4410; }));
    }

    // What the buffer holds, and the file has, is the ramp from 0, without a gap.
    void expectRampIn(const std::vector<std::int16_t>& samples, const char* where)
    {
        ASSERT_FALSE(samples.empty()) << where;
        for (std::size_t i = 0; i < samples.size(); ++i)
            if (samples[i] != std::int16_t(i)) {
                ADD_FAILURE() << where << ": sample " << i << " is " << samples[i];
                return;
            }
    }

    TempFolder folder;
    std::shared_ptr<StuckSource::Script> script;
    std::shared_ptr<capture::Recording> recording;
};

TEST_F(FrozenDevice, ResetAndCloseReturnAndTheFileHoldsWhatArrived)
{
    struct Case {
        StuckSource::Hang hang;
        MMRESULT reset, close;
    };
    for (const Case& c : {Case{StuckSource::Hang::None, MMSYSERR_NOERROR, MMSYSERR_NOERROR},
                          Case{StuckSource::Hang::Stop, MMSYSERR_ERROR, MMSYSERR_ERROR},
                          Case{StuckSource::Hang::Close, MMSYSERR_NOERROR, MMSYSERR_ERROR}}) {
        SCOPED_TRACE(int(c.hang));
        letGo();
        ASSERT_NO_FATAL_FAILURE(recordFrom(c.hang));

        EXPECT_EQ(waveInReset(hwi), c.reset);
        char text[256] = {};
        const MMRESULT health = waveInCheckDevice(hwi, text, sizeof text);
        if (c.reset == MMSYSERR_ERROR) {
            EXPECT_EQ(health, MMSYSERR_ERROR);
            EXPECT_EQ(std::string(text), "The recording device stopped: the recording device does "
                                         "not respond: stopping it took longer than 200 ms");
        } else {
            EXPECT_EQ(health, MMSYSERR_NOERROR) << text;
        }
        // The file is finished at the reset, with every sample the device got and those that
        // came while the source stopped, which the device no longer takes.
        const std::vector<std::int16_t> got = recorded();
        expectRampIn(got, "the buffer");
        ASSERT_EQ(recording->files().size(), 1u);
        const auto& file = recording->files()[0];
        EXPECT_GE(file.summary.samples, got.size());
        EXPECT_EQ(file.summary.lost, 0u);
        EXPECT_EQ(file.summary.error, "");
        const std::vector<std::int16_t> inFile = readSoundFile(file.path);
        EXPECT_EQ(inFile.size(), file.summary.samples);
        expectRampIn(inFile, "the file");

        // A source hanging in its stop goes on delivering meanwhile: none of it gets through.
        const std::uint64_t delivered = script->delivered.load();
        if (c.hang == StuckSource::Hang::Stop) {
            ASSERT_TRUE(eventually([&] { return script->delivered.load() > delivered + 4410; }));
        }
        EXPECT_EQ(recorded().size(), got.size()) << "the device wrote after its reset";

        EXPECT_EQ(waveInClose(hwi), c.close);
        hwi = 0;
        EXPECT_EQ(script->closed.load(), c.hang == StuckSource::Hang::None);
        // With the device and the recording gone, the source let go delivers on: into the
        // gate it owns, never into what is gone (as the sanitizers' builds check).
        if (c.hang == StuckSource::Hang::Stop) {
            const std::uint64_t after = script->delivered.load();
            ASSERT_TRUE(eventually([&] { return script->delivered.load() > after + 441; }));
        }
        // Once it comes unstuck, the source let go is closed on its own thread.
        script->release();
        EXPECT_TRUE(eventually([&] { return script->closed.load(); }));
    }
}

// Opening or starting under a frozen audio server (PortAudio's probe, Pa_OpenStream and
// Pa_StartStream wait for it) comes back after the limit with the reason, the window's
// Start then says so; what the source does once it comes unstuck never reaches the buffer,
// and the source is closed and ended on its own thread.
TEST_F(FrozenDevice, OpenAndStartThatHangAreGivenUpWithTheReason)
{
    struct Case {
        StuckSource::Hang hang;
        const char* reason;
    };
    for (const Case& c : {Case{StuckSource::Hang::Open, "opening it took longer than 200 ms"},
                          Case{StuckSource::Hang::Start, "starting it took longer than 200 ms"}}) {
        SCOPED_TRACE(int(c.hang));
        letGo();
        script = std::make_shared<StuckSource::Script>(c.hang);
        const std::string reason =
            std::string("the recording device does not respond: ") + c.reason;
        const MMRESULT opened = open([script = script] {
            return std::make_unique<capture::BoundedSource>(std::make_unique<StuckSource>(script),
                                                            200ms);
        });
        if (c.hang == StuckSource::Hang::Open) {
            ASSERT_EQ(opened, MMSYSERR_ERROR);
            EXPECT_EQ(errorText(opened), "The recording device reported an error. " + reason);
            EXPECT_EQ(hwi, 0u);
        } else {
            ASSERT_EQ(opened, MMSYSERR_NOERROR) << errorText(opened);
            ASSERT_NO_FATAL_FAILURE(queue(44100));
            EXPECT_EQ(waveInStart(hwi), MMSYSERR_ERROR);
            char text[256] = {};
            EXPECT_EQ(waveInCheckDevice(hwi, text, sizeof text), MMSYSERR_ERROR);
            EXPECT_EQ(std::string(text), "The recording device stopped: " + reason);
        }
        // Unstuck, the source opens (and starts) for nobody: it is closed and ended.
        script->release();
        EXPECT_TRUE(eventually([&] { return script->destroyed.load(); }));
        EXPECT_TRUE(script->closed.load());
        if (hwi) {
            EXPECT_TRUE(recorded().empty()) << "a source given up on wrote into the buffer";
            EXPECT_EQ(waveInClose(hwi), MMSYSERR_ERROR);
            hwi = 0;
        }
    }
}

} // namespace
