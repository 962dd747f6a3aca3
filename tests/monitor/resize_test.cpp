#include "formfixture.h"
#include "monitor/columns.h"

#include <algorithm>
#include <functional>
#include <vector>

// The window resized while recording to the smallest sizes and to a very wide one, and
// back: every refresh keeps its read-out and cursor inside the buffer and the graph, the
// level stays a number, and at the first size again the trace and the rates resume.
class Resize : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        form->onEvent = [this](const monitor::MonitorEvent& e) {
            if (e.kind == monitor::MonitorEvent::Kind::Beat)
                beatRows.push_back({e.column, e.heartRate});
            if (e.kind == monitor::MonitorEvent::Kind::Sweep)
                ++sweeps;
        };
        form->Buffer.setText("2"); // a sweep every 40 refreshes
        press();
        ASSERT_EQ(form->Command1.caption(), "Stop Recording");
    }

    // Pulses of 30 ms at 20000 every 0.8 s (75 per minute), 50 ms a refresh, each refresh
    // checked.
    void record(int refreshes)
    {
        recordPulses(refreshes, [this] {
            expectNoReadOutsideTheBuffer();
            tick();
            expectWithinBounds();
            return !HasFailure(); // one refresh's report is enough
        });
    }

    // Every column the next refresh may compute, the last sweep's included (it may lie
    // beyond a graph that has just narrowed), reads samples of the buffer only.
    void expectNoReadOutsideTheBuffer()
    {
        const double width = form->Picture1.scaleWidth();
        if (!(width > 0))
            return; // findY reads nothing on a graph without columns
        const std::int32_t highest =
            std::max({form->state.sweepFrom, form->state.sweepTo, std::int32_t(width)});
        for (std::int32_t j = 0; j <= highest; ++j) {
            const monitor::Slice s =
                monitor::sliceOf(std::int16_t(j), width, form->state.waveHdr.dwBufferLength);
            if (s.start > s.end)
                continue; // wholly past the buffer: read as 0
            ASSERT_GE(s.start, 0) << "column " << j << " width " << width;
            ASSERT_LE(s.end, monitor::kLastSample) << "column " << j << " width " << width;
        }
    }

    void expectWithinBounds()
    {
        bool isNumber = false;
        const qlonglong offset = form->Text1.text().toLongLong(&isNumber);
        ASSERT_TRUE(isNumber) << form->Text1.text().toStdString();
        EXPECT_GE(offset, 0);
        EXPECT_LT(offset, qlonglong(form->state.waveHdr.dwBufferLength));
        const int columns = int(form->Picture1.scaleWidth());
        EXPECT_GE(form->state.sweepTo, 0);
        EXPECT_LE(form->state.sweepTo, std::max(columns - 1, 0));
        // The level AutoSet sets at each end of sweep is a number, whatever the graph's size.
        EXPECT_TRUE(window::textToNumber(form->TriggerLevel.text()))
            << form->TriggerLevel.text().toStdString();
    }

    int tracePixels() const
    {
        const QImage& image = form->Picture1.image();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == traceColour();
        return n;
    }

    struct BeatRow {
        std::int16_t column;
        QString rate;
    };
    std::vector<BeatRow> beatRows;
    int sweeps = 0;
};

TEST_F(Resize, SmallestAndVeryWideWindowsWhileRecordingAndBack)
{
    const double tpp = form->twipsPerPixel();
    const QSize first = form->size();
    record(45); // a sweep at the first size: the peak and level come from the pulses
    ASSERT_GE(beatRows.size(), 2u);

    struct Size {
        const char* name;
        std::function<void()> apply;
        int columns, rows; // the graph's inner size that follows
    };
    const Size sizes[] = {
        {"window of 1 x 1 pixels", [&] { form->resize(1, 1); }, 532, 261},
        // Just above the limits below which the graph keeps its size: 1 x 1 pixels outside,
        // so nothing inside its border, then a single inner pixel.
        {"graph without pixels", [&] { form->setInnerSize(480 + tpp, 1200 + tpp); }, 0, 0},
        {"graph of one pixel", [&] { form->setInnerSize(480 + 5 * tpp, 1200 + 5 * tpp); }, 1, 1},
        {"window 4000 pixels wide", [&] { form->resize(4000, first.height()); }, 3964, 261},
        {"first size again", [&] { form->resize(first); }, 532, 261},
    };
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.name);
        size.apply();
        QCoreApplication::processEvents();
        ASSERT_EQ(form->Picture1.scaleWidth(), size.columns);
        ASSERT_EQ(form->Picture1.scaleHeight(), size.rows);
        const int sweepsBefore = sweeps;
        record(45);
        EXPECT_GE(sweeps - sweepsBefore, 1); // an end of sweep at this size
        EXPECT_TRUE(messages.empty());
    }

    // The trace is drawn again, and beats within a sweep show the rate of the pulses.
    markGraph();
    beatRows.clear();
    record(120);
    EXPECT_GT(tracePixels(), 300);
    int rated = 0;
    for (std::size_t i = 1; i < beatRows.size(); ++i) {
        if (beatRows[i].column <= beatRows[i - 1].column)
            continue; // measured into the next sweep
        ++rated;
        EXPECT_NEAR(window::textToNumber(beatRows[i].rate).value_or(0), 75, 1)
            << beatRows[i].rate.toStdString();
    }
    EXPECT_GE(rated, 3);
}
