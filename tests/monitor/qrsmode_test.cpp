// The window with the QRS detector: the detector's beats, not the trigger, drive the rate,
// the comment, the beep and the watchdog, and each is marked on the trace at its R peak.

#include "capture/sources/ecgreader.h"
#include "formfixture.h"
#include "monitor/beatchannel.h"
#include "monitor/detectingsource.h"
#include "monitor/heartrate.h"

#include <cmath>

namespace {

class QrsMode : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        heart = std::make_shared<capture::ScriptedSource::Script>();
        recordFrom(
            monitor::DetectingSource::factory(capture::ScriptedSource::factory(heart), beats));
        script = heart;
        form->useQrsDetector(beats);
        useGraph525();
        form->onEvent = [this](const monitor::MonitorEvent& e) { onEvent(e); };
    }

    // `seconds` of the demo heart at 72 per minute, in refreshes of 50 ms; the watchdog is
    // disarmed before each refresh, so that it shows which refreshes restarted it.
    void record(double seconds)
    {
        std::vector<std::int16_t> block(2205);
        for (int r = 0; r < int(seconds * 20); ++r) {
            ecg.read(block.data(), block.size());
            script->push(block);
            form->RateTimer.setInterval(0);
            tick();
            if (form->RateTimer.interval() == 3000)
                ++restarts;
        }
    }

    void onEvent(const monitor::MonitorEvent& e)
    {
        events.push_back(e);
        if (e.kind != monitor::MonitorEvent::Kind::Beat)
            return;
        // Drawn before the beat is reported: a short tick at the top of its column.
        EXPECT_EQ(pixel(e.column, 0), colour(monitor::Form1::kBeatMarkColour)) << e.column;
        EXPECT_EQ(pixel(e.column, 7), colour(monitor::Form1::kBeatMarkColour)) << e.column;
        EXPECT_NE(pixel(e.column, 12), colour(monitor::Form1::kBeatMarkColour)) << e.column;
    }

    std::vector<monitor::MonitorEvent> beatEvents() const
    {
        std::vector<monitor::MonitorEvent> out;
        for (const auto& e : events)
            if (e.kind == monitor::MonitorEvent::Kind::Beat)
                out.push_back(e);
        return out;
    }

    std::shared_ptr<monitor::BeatChannel> beats = std::make_shared<monitor::BeatChannel>();
    std::shared_ptr<capture::ScriptedSource::Script> heart;
    capture::EcgReader ecg{72};
    std::vector<monitor::MonitorEvent> events;
    int restarts = 0;
};

TEST_F(QrsMode, GreysTheTriggerControlsAndDrawsNoTriggerLine)
{
    EXPECT_FALSE(form->TriggerLevel.enabled());
    EXPECT_FALSE(form->AutoTrigger.widget()->isEnabled());
    press();
    record(7); // past the end of the first 6 s sweep
    EXPECT_EQ(form->TriggerLevel.text(), ".5");
    const QRgb paleCyan = colour(0xFFFFC0);
    const QImage& image = form->Picture1.image();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_NE(image.pixel(x, y), paleCyan) << x << "," << y;
}

TEST_F(QrsMode, EachBeatShowsTheAveragedRateBeepsAndRestartsTheWatchdog)
{
    press();
    record(10);
    const auto shown = beatEvents();
    ASSERT_GE(shown.size(), 9u); // 12 beats in 10 s, less the learning second
    EXPECT_EQ(beeps, int(shown.size()));
    EXPECT_EQ(restarts, int(shown.size()));
    for (const auto& e : events)
        EXPECT_NE(e.kind, monitor::MonitorEvent::Kind::NoBeat);

    // The first beat comes before the watchdog's 3 s could run out.
    ASSERT_TRUE(shown.front().signalMs);
    EXPECT_LT(*shown.front().signalMs, 2700);
    const double width = form->Picture1.scaleWidth();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto& e = shown[i];
        ASSERT_TRUE(e.signalMs);
        // The mark lies at the R peak's place in the 6 s sweep.
        const double expected = std::fmod(*e.signalMs / 6000.0, 1.0) * width;
        EXPECT_NEAR(e.column, expected, 1.5) << i;
        if (i == 0)
            continue;
        const double rate = window::textToNumber(e.heartRate).value_or(0);
        EXPECT_NEAR(rate, 72, 2) << i;
        EXPECT_EQ(e.comment, monitor::verdictFor(rate).comment);
    }
    EXPECT_EQ(form->Comment.text(), shown.back().comment);

    // The heart stops: nothing more is counted, and the watchdog speaks.
    std::vector<std::int16_t> silence(2205, 0);
    for (int r = 0; r < 20; ++r) {
        script->push(silence);
        tick();
    }
    EXPECT_LE(beatEvents().size(), shown.size() + 1); // the last beat, decided in the silence
    form->RateTimer.onTimer();
    EXPECT_EQ(form->HeartRate.text(), monitor::kNoBeatRate);
    EXPECT_EQ(form->Comment.text(), monitor::kNoBeatComment);
}

// Each Start begins anew: the first beat of a run has no rate measured in it (its box still
// shows the last run's rate), every later one has; a Stop is reported as such.
TEST_F(QrsMode, EachRunsFirstBeatHasNoMeasuredRate)
{
    press();
    record(5);
    press(); // stop
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, monitor::MonitorEvent::Kind::Stopped);
    const std::size_t firstRun = beatEvents().size();
    ASSERT_GE(firstRun, 3u);
    const QString lastRate = form->HeartRate.text();
    press(); // start again
    record(5);
    const auto shown = beatEvents();
    ASSERT_GE(shown.size(), firstRun + 3);
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].rateMeasured, i != 0 && i != firstRun) << i;
    EXPECT_EQ(shown[firstRun].heartRate, lastRate);
}

} // namespace
