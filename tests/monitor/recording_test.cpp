#include "formfixture.h"

using Recording = FormFixture;

TEST_F(Recording, StartOpensTheDeviceAndArmsBothTimers)
{
    press();
    const auto& s = form->state;
    EXPECT_EQ(form->Command1.caption(), "Stop Recording");
    EXPECT_NE(s.hWaveIn, 0u);
    EXPECT_EQ(s.waveHdr.lpData, reinterpret_cast<const char*>(s.samples.data()));
    EXPECT_EQ(s.waveHdr.dwBufferLength, 529200u);
    EXPECT_EQ(s.waveHdr.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    EXPECT_EQ(form->Timer1.interval(), 50);
    EXPECT_EQ(form->RateTimer.interval(), 3000);
    EXPECT_FALSE(form->Buffer.enabled());
    EXPECT_TRUE(messages.empty());

    // The device writes from index 0 of the sample buffer.
    const std::int16_t block[] = {11, -12, 13};
    script->push(block);
    EXPECT_EQ(s.samples[0], 11);
    EXPECT_EQ(s.samples[2], 13);
}

TEST_F(Recording, RefusedOpenShowsTheDevicesTextAndLetsTheUserTryAgain)
{
    script->openResult =
        capture::Error{capture::ErrorCode::NoDevice, "PortAudio: no default input device"};
    press();
    ASSERT_EQ(messages.size(), 1u);
    char expected[255] = {};
    waveInGetErrorTextA(MMSYSERR_BADDEVICEID, expected, sizeof expected);
    EXPECT_EQ(messages[0].text, QString::fromUtf8(expected));
    EXPECT_TRUE(messages[0].text.contains("no default input device"));
    EXPECT_EQ(messages[0].flags, 0);
    EXPECT_EQ(form->Command1.caption(), "Start Recording");
    EXPECT_EQ(form->Timer1.interval(), 0);
    EXPECT_EQ(form->RateTimer.interval(), 0);
    EXPECT_EQ(form->state.hWaveIn, 0u);
    EXPECT_FALSE(form->Buffer.enabled()); // greyed all the same

    script->openResult = {};
    press(); // tries again
    EXPECT_EQ(script->opens, 2);
    EXPECT_EQ(form->Command1.caption(), "Stop Recording");
}

TEST_F(Recording, OpenWithoutAHandleSaysSoWithAnExclamation)
{
    withholdHandles();
    press();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Couldn't start capturing audio!");
    EXPECT_EQ(messages[0].flags, 48);
    EXPECT_EQ(form->Command1.caption(), "Start Recording");
    EXPECT_EQ(form->Timer1.interval(), 0);
}

TEST_F(Recording, GraphTimeOutsideTheRangeNeverReachesTheDevice)
{
    for (const char* text : {"25", "0.5", "abc", ""}) {
        messages.clear();
        form->Buffer.setText(QString::fromUtf8(text));
        form->Buffer.setEnabled(true);
        press();
        ASSERT_EQ(messages.size(), 1u) << text;
        EXPECT_EQ(messages[0].text, "Value must be between 1 and 20 seconds");
        EXPECT_EQ(messages[0].flags, 48);
        EXPECT_EQ(form->Command1.caption(), "Start Recording") << text;
        EXPECT_EQ(form->Timer1.interval(), 0);
        EXPECT_EQ(script->sink, nullptr) << "the device was left open for " << text;
    }
}

// Nothing is recorded after a stop, so the watchdog stops too: no "dead" every 3 s, and
// the last rate and comment stay.
TEST_F(Recording, StopClosesTheDeviceAndStopsTheWatchdog)
{
    useGraph525();
    press();
    recordPulses(40);
    const QString rate = form->HeartRate.text();
    const QString comment = form->Comment.text();
    ASSERT_EQ(comment, "Dum de dum de do");
    press();
    EXPECT_EQ(form->Command1.caption(), "Start Recording");
    EXPECT_EQ(form->Timer1.interval(), 0);
    EXPECT_EQ(form->RateTimer.interval(), 0);
    EXPECT_EQ(form->HeartRate.text(), rate);
    EXPECT_EQ(form->Comment.text(), comment);
    EXPECT_TRUE(form->Buffer.enabled());
    EXPECT_EQ(script->closes, 1);
    EXPECT_EQ(form->state.waveHdr.dwFlags, WHDR_DONE | WHDR_PREPARED);
    const HWAVEIN closed = form->state.hWaveIn;
    EXPECT_NE(closed, 0u); // kept, though closed
    EXPECT_NE(waveInClose(closed), MMSYSERR_NOERROR);
}

// A Start after a Stop in mid-sweep begins at column 0 with a cleared buffer, as the first
// Start did: nothing of the earlier run is measured again.
TEST_F(Recording, StartAfterStopBeginsANewSweep)
{
    useGraph525();
    press();
    pushSamples(40 * 504 + 10);
    form->Timer1.onTimer();
    pushSamples(40 * 504);
    form->Timer1.onTimer();
    const auto from = form->state.sweepFrom;
    const auto to = form->state.sweepTo;
    const HWAVEIN first = form->state.hWaveIn;
    ASSERT_GT(to, from);
    press();

    form->Buffer.setText("2.5");
    press();
    EXPECT_NE(form->state.hWaveIn, first);
    EXPECT_EQ(form->state.waveHdr.dwBufferLength, 220500u);
    EXPECT_EQ(form->state.waveHdr.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    EXPECT_EQ(form->state.sweepFrom, 0);
    EXPECT_EQ(form->state.sweepTo, 0);

    // The new device counts from 0: the first refresh measures a small column.
    pushSamples(441);
    form->Timer1.onTimer();
    EXPECT_EQ(form->Text1.text(), "882");
    EXPECT_EQ(form->state.sweepFrom, 0);
    EXPECT_EQ(form->state.sweepTo, 2); // 882 / 220500 * 525 = 2.1
}

// Whatever the earlier run left (a loud stretch measured but not yet drawn, an armed
// trigger, its last beat's column, its peak, its samples), a Start after a Stop shows the
// beats, rates and levels that the first Start of a new window shows for the same signal.
TEST_F(Recording, StartAfterStopFindsOnlyTheNewRunsBeats)
{
    std::vector<monitor::MonitorEvent> events;
    form->onEvent = [&events](const monitor::MonitorEvent& e) { events.push_back(e); };
    const auto run = [this] {
        press();
        pulseSample = 1323; // quiet at first: the first pulse comes 0.77 s in
        recordPulses(200);
        press();
    };
    useGraph525();
    run();
    const std::vector<monitor::MonitorEvent> first = events;
    ASSERT_GT(first.size(), 10u);

    // An earlier run stopped in mid-sweep just after a loud stretch, with the trigger armed.
    form->TriggerLevel.setText(".5");
    press();
    pushSamples(30000, 30000);
    tick();
    pushSamples(2205);
    tick();
    pushSamples(2205, 30000);
    tick();
    press();
    ASSERT_TRUE(form->state.armed);
    ASSERT_LT(form->state.sweepFrom, form->state.sweepTo);

    form->TriggerLevel.setText(".5");
    events.clear();
    run();
    ASSERT_EQ(events.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].kind, first[i].kind);
        EXPECT_EQ(events[i].column, first[i].column);
        EXPECT_EQ(events[i].heartRate, first[i].heartRate);
        EXPECT_EQ(events[i].triggerLevel, first[i].triggerLevel);
    }
}

TEST_F(Recording, ClosingTheWindowReleasesTheDeviceInEveryState)
{
    // Idle: nothing to release, nothing shown.
    form->close();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(script->closes, 0);

    // Recording: reset and closed before the window goes.
    form = std::make_unique<monitor::Form1>(services);
    form->show();
    press();
    form->close();
    EXPECT_EQ(script->closes, 1);
    EXPECT_FALSE(script->started);
    EXPECT_EQ(form->state.waveHdr.dwFlags, WHDR_DONE | WHDR_PREPARED);

    // Stopped: the closed handle is answered with an error, and nothing is shown.
    form = std::make_unique<monitor::Form1>(services);
    form->show();
    press();
    press();
    form->close();
    EXPECT_EQ(script->closes, 2);
    EXPECT_TRUE(messages.empty());
}
