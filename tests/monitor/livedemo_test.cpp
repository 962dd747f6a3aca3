#include "capture/inputs.h"
#include "formfixture.h"
#include "monitor/beatlog.h"

#include <QElapsedTimer>
#include <QTest>

// The demo heart in real time through the real timers and the paced device, as
// `--input demo` runs it: after the first sweep the rates shown are those asked for.
TEST(LiveDemo, ShowsTheDemoRateAfterTheFirstSweep)
{
    std::string error;
    const auto spec = capture::parseInputSpec("demo:72", &error);
    ASSERT_TRUE(spec) << error;
    capture::setSourceFactory(capture::makeSourceFactory(*spec));
    window::setBeepHandler([] {});

    {
        monitor::Form1 form;
        form.show();
        form.Buffer.setText("3");
        QElapsedTimer clock;
        clock.start();
        std::vector<std::pair<qint64, QString>> beats;
        form.onEvent = [&](const monitor::MonitorEvent& e) {
            if (e.kind == monitor::MonitorEvent::Kind::Beat)
                beats.emplace_back(clock.elapsed(), e.heartRate);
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
            const auto& [ms, rate] = beats[i];
            if (beats[i - 1].first < 3100)
                continue;
            ++counted;
            EXPECT_NEAR(window::textToNumber(rate).value_or(0), 72, 2) << "at " << ms << " ms";
        }
        EXPECT_GE(counted, 4);
    }
    window::setBeepHandler({});
    capture::setSourceFactory({});
}
