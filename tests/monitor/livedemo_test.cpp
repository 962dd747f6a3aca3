#include "capture/inputs/inputs.h"
#include "capture/sources/ecgsynth.h"
#include "formfixture.h"
#include "monitor/beatlog.h"

#include <QElapsedTimer>
#include <QTest>

// The demo heart in real time through the real timers and the paced device, as
// `--input demo` runs it: after the first sweep the rates shown are those asked for.
TEST(LiveDemo, ShowsTheDemoRateAfterTheFirstSweep)
{
    const auto spec = capture::parseInputSpec("demo:72");
    ASSERT_TRUE(spec) << spec.error().reason;
    const capture::TestWaveIn waveIn(capture::makeSourceFactory(*spec));
    window::Services services;
    services.beep = [] {};

    {
        monitor::Form1 form(services);
        form.show();
        form.Buffer.setText("3");
        QElapsedTimer clock;
        clock.start();
        // A beat and whether a sweep ended between it and the one before: samples that come
        // while the full buffer waits for its hand-back (up to one refresh) are dropped, so
        // such a distance is short by up to that time.
        struct Beat {
            qint64 ms;
            QString rate;
            bool acrossSweep;
        };
        std::vector<Beat> beats;
        bool sweepEnded = false;
        form.onEvent = [&](const monitor::MonitorEvent& e) {
            if (e.kind == monitor::MonitorEvent::Kind::Sweep)
                sweepEnded = true;
            if (e.kind == monitor::MonitorEvent::Kind::Beat) {
                beats.push_back({clock.elapsed(), e.heartRate, sweepEnded});
                sweepEnded = false;
            }
        };
        form.Command1.click();
        ASSERT_EQ(form.Command1.caption(), "Stop Recording");
        QTest::qWait(8500);
        form.Command1.click();
        form.onEvent = {};

        // In the first sweep the level is still finding the peak, and the first beat after
        // it measures from wherever the last one was: rates count from the second.
        int counted = 0;
        for (std::size_t i = 1; i < beats.size(); ++i) {
            const auto& [ms, rate, acrossSweep] = beats[i];
            if (beats[i - 1].ms < 3100 || acrossSweep)
                continue;
            ++counted;
            EXPECT_NEAR(window::textToNumber(rate).value_or(0), 72, 2) << "at " << ms << " ms";
        }
        EXPECT_GE(counted, 3);
    }
}

// The demo as it starts, at the level and graph time the window opens with: its R waves
// cross the starting level .5, so the first sweep shows each beat (and the watchdog, which
// each beat restarts, has nothing to say). Refresh by refresh, 50 ms of the demo each.
class DemoFirstSweep : public FormFixture {};

TEST_F(DemoFirstSweep, ShowsEveryBeatWithoutAWarning)
{
    useGraph525();
    ASSERT_EQ(form->TriggerLevel.text(), ".5");
    std::vector<monitor::MonitorEvent> events;
    form->onEvent = [&](const monitor::MonitorEvent& e) { events.push_back(e); };
    press();
    capture::EcgSynth synth(72);
    std::vector<std::int16_t> block(2205);
    for (int refresh = 0; refresh < 120; ++refresh) { // 6 s: the first sweep
        synth.generate(block.data(), block.size());
        script->push(block);
        tick();
    }
    form->onEvent = {};

    std::vector<double> rates;
    for (const monitor::MonitorEvent& e : events)
        if (e.kind == monitor::MonitorEvent::Kind::Beat)
            rates.push_back(window::textToNumber(e.heartRate).value_or(0));
    // 72 per minute from 0.4 s on: 7 beats in 6 s; each after the first at the demo's rate.
    ASSERT_GE(rates.size(), 6u);
    for (std::size_t i = 1; i < rates.size(); ++i)
        EXPECT_NEAR(rates[i], 72, 3) << "beat " << i;
}

// The classic detector after a restart: the first beat of each run shows the rate measured
// from column 0 in the box, as it always has, but is marked as measured from nothing;
// every later beat of the run is measured.
TEST_F(DemoFirstSweep, EachRunsFirstBeatIsNotMeasured)
{
    useGraph525();
    std::vector<monitor::MonitorEvent> beats;
    form->onEvent = [&](const monitor::MonitorEvent& e) {
        if (e.kind == monitor::MonitorEvent::Kind::Beat)
            beats.push_back(e);
    };
    capture::EcgSynth synth(72);
    std::vector<std::int16_t> block(2205);
    std::size_t firstOfSecondRun = 0;
    for (int run = 0; run < 2; ++run) {
        firstOfSecondRun = beats.size();
        press();
        for (int refresh = 0; refresh < 60; ++refresh) {
            synth.generate(block.data(), block.size());
            script->push(block);
            tick();
        }
        press();
    }
    form->onEvent = {};
    ASSERT_GE(firstOfSecondRun, 3u);
    ASSERT_GE(beats.size(), firstOfSecondRun + 3);
    for (std::size_t i = 0; i < beats.size(); ++i)
        EXPECT_EQ(beats[i].rateMeasured, i != 0 && i != firstOfSecondRun) << i;
}
