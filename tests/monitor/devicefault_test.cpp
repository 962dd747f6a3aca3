#include "capture/inputs/inputs.h"
#include "formfixture.h"
#include "monitor/heartrate.h"
#include "soundfiles.h"

#include <QElapsedTimer>
#include <QTest>
#include <sndfile.h>

// A device that fails while recording ends the capture at the next refresh, as the button
// would, and says why; the next Start works again or shows the device's error.
class DeviceFault : public FormFixture {
protected:
    void expectStoppedWith(const std::string& reason)
    {
        EXPECT_EQ(form->Command1.caption(), "Start Recording");
        EXPECT_EQ(form->Timer1.interval(), 0);
        EXPECT_EQ(form->RateTimer.interval(), 0); // the watchdog stops, as after a stop
        EXPECT_TRUE(form->Buffer.enabled());
        EXPECT_EQ(script->sink, nullptr) << "the device was left open";
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text,
                  QString::fromStdString("The recording device stopped: " + reason));
        EXPECT_EQ(messages[0].flags, 48);
    }
    void expectRecordsAgain()
    {
        script->health = {};
        script->startResult = {};
        messages.clear();
        press();
        pushSamples(1000);
        tick();
        EXPECT_EQ(form->Command1.caption(), "Stop Recording");
        EXPECT_EQ(form->Text1.text(), "2000");
        EXPECT_TRUE(messages.empty());
    }
};

TEST_F(DeviceFault, StreamThatFailsWhileRecordingStopsTheCapture)
{
    for (const char* reason :
         {"PortAudio: Unanticipated host error (ALSA: -32)", "the stream ended (PortAudio)",
          "no sound has come from it for 5 seconds"}) {
        messages.clear();
        press();
        pushSamples(5000);
        tick();
        ASSERT_EQ(form->Command1.caption(), "Stop Recording");
        script->health = capture::Error{capture::ErrorCode::Failed, reason};
        const QString shown = form->Text1.text();
        tick();
        EXPECT_EQ(form->Text1.text(), shown) << "the failed refresh drew on";
        expectStoppedWith(reason);
        expectRecordsAgain();
        press(); // stop for the next case
    }
}

// A device that does not stop in time (a frozen audio server) is let go: closed all the
// same, and that is what the user is told, whether the stop came from the button or from a
// fault seen at a refresh (the stream went silent first).
TEST_F(DeviceFault, DeviceThatDoesNotStopIsLetGoAndSaysSo)
{
    const std::string reason = "the recording device does not respond: stopping it took longer "
                               "than 2 seconds";
    for (const bool faultFirst : {false, true}) {
        SCOPED_TRACE(faultFirst);
        messages.clear();
        press();
        pushSamples(5000);
        tick();
        ASSERT_EQ(form->Command1.caption(), "Stop Recording");
        script->stopResult = capture::Error{capture::ErrorCode::Failed, reason};
        if (faultFirst) {
            script->health = capture::Error{capture::ErrorCode::Failed,
                                            "no sound has come from it for 5 seconds"};
            tick();
        } else {
            press();
        }
        expectStoppedWith(reason);
        script->stopResult = {};
        expectRecordsAgain();
        press();
    }
}

TEST_F(DeviceFault, StartThatFailsAfterTheOpenIsCaughtAtTheFirstRefresh)
{
    script->startResult = capture::Error{capture::ErrorCode::Busy, "PortAudio: Device unavailable"};
    press();
    EXPECT_EQ(form->Command1.caption(), "Stop Recording"); // the start's result is not looked at
    EXPECT_TRUE(messages.empty());
    tick();
    expectStoppedWith("PortAudio: Device unavailable");
    expectRecordsAgain();
}

TEST_F(DeviceFault, DeviceGoneBetweenTwoStartsShowsItsError)
{
    press();
    press();
    script->openResult = capture::Error{capture::ErrorCode::NoDevice, "PortAudio: Invalid device"};
    press();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith("No recording device is available."));
    EXPECT_EQ(form->Command1.caption(), "Start Recording");
    script->openResult = {};
    form->Buffer.setEnabled(true);
    expectRecordsAgain();
}

// A replayed file that ends stops the recording as the button would, and says so once, as
// information: no flat sweep and no "dead" follow. The next Start replays it anew.
TEST_F(DeviceFault, FileThatEndsStopsTheRecordingAndSaysSo)
{
    TempFolder dir;
    const std::string path = dir.file("short.wav").string();
    // 0.2 s of a loud square wave.
    std::vector<std::int16_t> samples(8820);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(i % 100 < 50 ? 20000 : -20000);
    ASSERT_TRUE(writeSoundFile(path, samples, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const auto spec = capture::parseInputSpec(path);
    ASSERT_TRUE(spec) << spec.error().reason;
    recordFrom(capture::makeSourceFactory(*spec));
    for (const int run : {1, 2}) {
        SCOPED_TRACE(run);
        press();
        QElapsedTimer clock;
        clock.start();
        while (form->Command1.caption() == "Stop Recording" && clock.elapsed() < 6000)
            QTest::qWait(20);
        EXPECT_EQ(form->Command1.caption(), "Start Recording");
        EXPECT_EQ(form->Timer1.interval(), 0);
        EXPECT_EQ(form->RateTimer.interval(), 0);
        EXPECT_TRUE(form->Buffer.enabled());
        EXPECT_EQ(otherSources->service.checkDevice(form->state.hWaveIn, nullptr, 0),
                  MMSYSERR_INVALHANDLE)
            << "the device was left open";
        ASSERT_EQ(messages.size(), std::size_t(run));
        EXPECT_EQ(messages.back().text,
                  "The recording input has come to its end. Recording has stopped.");
        EXPECT_EQ(messages.back().flags, window::kMsgInformation);
        // The whole file was recorded, and not much of the silence after it.
        const int offset = form->Text1.text().toInt();
        EXPECT_GE(offset, 2 * 8820);
        EXPECT_LT(offset, 2 * 8820 + 2 * 44100);
        EXPECT_NE(form->Comment.text(), monitor::kNoBeatComment);
    }
}
