// rhythmwindow_bench: one refresh of the Rhythm window with a day's history behind it, at
// 250 beats per minute: the beats of the last half second appended, the figures of the
// last 5 minutes and of the whole recording, the histogram and the plots drawn again.
// Google Benchmark; each span of the trend. The window is offscreen, drawn as it would be
// shown (replot of all three plots, the widgets' text).

#include "rhythm/beathistory.h"
#include "rhythm/rhythmevents.h"
#include "rhythmview/rhythmwindow.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

constexpr double kInterval = 240; // ms: 250 per minute

void refreshAfterADay(benchmark::State& state, rhythmview::RhythmWindow::Span span)
{
    rhythm::BeatHistory history;
    rhythm::RhythmEvents events;
    double t = 0;
    auto beat = [&] {
        t += kInterval;
        const rhythm::RhythmBeat b{t, kInterval + double(int(t) % 7), 250.0};
        history.add(b);
        events.beat(b);
    };
    while (history.size() < history.capacity())
        beat();
    rhythmview::RhythmWindow window(history, events, [&t] { return t; });
    window.setSpan(span);
    window.resize(880, 700);
    window.refresh(); // the day's beats into the plots once
    for (auto _ : state) {
        beat();
        beat(); // half a second at 250 per minute: two beats a refresh
        window.refresh();
    }
    state.counters["beats kept"] = double(history.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    using Span = rhythmview::RhythmWindow::Span;
    for (const auto& [name, span] : {std::pair{"day_at_250/last_5_minutes", Span::FiveMinutes},
                                     std::pair{"day_at_250/whole_recording", Span::Whole}})
        benchmark::RegisterBenchmark(name, [span = span](benchmark::State& s) {
            refreshAfterADay(s, span);
        })->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
