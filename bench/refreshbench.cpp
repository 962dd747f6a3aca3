// The cost of one sweep refresh (Form1's updateGraph with its findY calls), timed alone.
// Form1 records from a scripted device; between two refreshes the benchmark hands the
// device the samples a sound card would have delivered meanwhile, outside the timing, and
// lets the event loop run as the program's own loop would.
//
// Each case reports the time per refresh and two counters: samples (summed by findY in
// one refresh, on average) and ns_per_sample (time over samples summed).

#include "capture/sources/ecgsynth.h"
#include "monitor/columns.h"
#include "monitor/form1.h"
#include "testwavein.h"
#include "window/services.h"

#include <QApplication>
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    int graphSeconds;
    int width;              // graph width in pixels
    double columnsPerStep;  // the capture position moves this many columns between refreshes
    int samplesPerStep = 0; // or, if not 0, this many samples
};

// The columns the coming refresh computes, and the samples it sums over them: the range
// from sweepFrom to sweepTo, across the right edge when it wraps.
struct Range {
    std::int64_t columns = 0;
    std::int64_t samples = 0;
};

Range comingRange(monitor::Form1& form)
{
    const double width = form.Picture1.scaleWidth();
    const std::uint32_t length = form.state.waveHdr.dwBufferLength;
    Range r;
    const auto add = [&](std::int32_t from, std::int32_t to) {
        for (std::int32_t j = from; j <= to; ++j) {
            const monitor::Slice s = monitor::sliceOf(std::int16_t(j), width, length);
            ++r.columns;
            if (s.start >= 0 && s.start <= s.end)
                r.samples += s.end - s.start + 1;
        }
    };
    const std::int32_t a = form.state.sweepFrom;
    const std::int32_t b = form.state.sweepTo;
    if (a <= b) {
        add(a, b);
    } else {
        add(a, std::int32_t(width));
        add(0, b);
    }
    return r;
}

// A shown Form1 recording from a scripted device on a graph of the case's size, fed one
// step of the demo signal at a time. Message boxes and beeps do nothing.
class Recording {
public:
    explicit Recording(const Case& c) : services(servicesFor(boxShown)), form(services)
    {
        form.Buffer.setText(QString::number(c.graphSeconds));
        form.show();
        QCoreApplication::processEvents();
        form.setGraphSize(c.width, 261);
        form.Command1.click(); // Start
        const double samplesPerColumn =
            form.state.waveHdr.dwBufferLength / 2.0 / form.Picture1.scaleWidth();
        block.resize(std::size_t(c.samplesPerStep > 0
                                     ? c.samplesPerStep
                                     : std::int64_t(c.columnsPerStep * samplesPerColumn + 0.5)));
        ok = !boxShown && form.Picture1.scaleWidth() == float(c.width);
    }
    ~Recording()
    {
        form.Command1.click(); // Stop
    }

    void deliver()
    {
        synth.generate(block.data(), block.size());
        script->push(block);
    }

private:
    static window::Services servicesFor(bool& boxShown)
    {
        window::Services services;
        services.beep = [] {};
        services.messageBox = [&boxShown](const QString&, int) { boxShown = true; };
        return services;
    }

    capture::ScriptedWaveIn waveIn;
    std::shared_ptr<capture::ScriptedSource::Script> script = waveIn.script;
    bool boxShown = false;
    window::Services services;

public:
    bool ok = false; // recording on the graph asked for
    monitor::Form1 form;

private:
    capture::EcgSynth synth;
    std::vector<std::int16_t> block;
};

void runRefreshes(benchmark::State& state, const Case& c)
{
    Recording rec(c);
    if (!rec.ok) {
        state.SkipWithError("the monitor did not start recording on the graph asked for");
        return;
    }
    // Two refreshes first, so that every timed one draws a range of full length.
    for (int i = 0; i < 2; ++i) {
        rec.deliver();
        rec.form.Timer1.onTimer();
    }
    std::int64_t refreshes = 0, columns = 0, samples = 0;
    double seconds = 0;
    for (auto _ : state) {
        rec.deliver();
        const Range r = comingRange(rec.form);
        const auto t0 = std::chrono::steady_clock::now();
        rec.form.Timer1.onTimer();
        const auto t1 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        seconds += s;
        ++refreshes;
        columns += r.columns;
        samples += r.samples;
        QCoreApplication::processEvents(); // the repaints the refresh asked for
    }
    if (refreshes > 0 && samples > 0) {
        state.counters["columns"] = double(columns) / double(refreshes);
        state.counters["samples"] = double(samples) / double(refreshes);
        state.counters["ns_per_sample"] = seconds * 1e9 / double(samples);
    }
}

// The window's own graph is 532 pixels wide; 50 ms at 44,100 Hz is 2205 samples. The
// stall is 1.2 s (about 107 columns of a 6 s sweep): a fifth of the capture buffer, so that
// every refresh draws a range of the same length, also across the end of a sweep.
const Case kCases[] = {
    {"typical/6s_532px_3columns", 6, 532, 2},
    {"realrate/6s_532px_50ms", 6, 532, 0, 2205},
    {"narrow/20s_14px_2columns", 20, 14, 1},
    {"stall/6s_532px_1.2s", 6, 532, 0, 52920},
};

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    for (const Case& c : kCases)
        benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& s) { runRefreshes(s, c); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
