#include "analysis/analysis.h"

#include "capture/filereader.h"
#include "capture/inputs.h"
#include "capture/source.h"
#include "capture/sourcechain.h"
#include "capture/steppedsource.h"
#include "monitor/beatlog.h"
#include "monitor/form1.h"
#include "window/beep.h"
#include "window/messagebox.h"
#include "window/simulatedclock.h"

#include <QCoreApplication>
#include <QImage>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace analysis {
namespace {

// Message boxes and beeps of a run without a window: a message is an error line, a beep
// is nothing. Restores the real ones when the run ends.
class Headless {
public:
    Headless(std::FILE* errors, bool& failed)
    {
        window::setMessageBoxHandler([errors, &failed](const QString& text, int) {
            std::fprintf(errors, "heart-monitor: %s\n", text.toUtf8().constData());
            failed = true;
        });
        window::setBeepHandler([] {});
    }
    ~Headless()
    {
        window::setMessageBoxHandler({});
        window::setBeepHandler({});
        capture::setSourceFactory({});
    }
};

// Gives the graph an inner area of width x height pixels through the window's own size,
// as a user resizing the window would: the graph keeps its margins of 480 x 1200 twips
// and its border of 2 pixels a side.
void sizeGraph(monitor::Form1& form, int width, int height)
{
    const double tpp = form.twipsPerPixel();
    const double innerWidth = width > 0 ? (width + 4) * tpp + 480 : form.scaleWidth();
    const double innerHeight = height > 0 ? (height + 4) * tpp + 1200 : form.scaleHeight();
    form.setInnerSize(innerWidth, innerHeight);
    QCoreApplication::processEvents();
}

bool isDemo(const std::string& input)
{
    return input == "demo" || input.starts_with("demo:");
}

// The run's input. A file is opened at once, so that a bad one is reported before the run;
// the feed takes it over when the device first opens.
std::shared_ptr<capture::SteppedSource::Feed> openFeed(const Settings& settings, std::string* why)
{
    if (isDemo(settings.file)) {
        const auto spec = capture::parseInputSpec(settings.file, why);
        if (!spec)
            return nullptr;
        if (!(settings.seconds > 0)) {
            *why = "a demo run needs a length in seconds";
            return nullptr;
        }
        return capture::makeSteppedFeed(*spec, why);
    }
    auto reader = capture::FileReader::open(settings.file, why);
    if (!reader)
        return nullptr;
    const auto opened = std::make_shared<std::unique_ptr<capture::SampleReader>>(std::move(reader));
    return std::make_shared<capture::SteppedSource::Feed>(
        [opened](capture::OpenResult&) { return std::move(*opened); });
}

} // namespace

int analyze(const Settings& settings, std::FILE* log, std::FILE* errors)
{
    std::string why;
    const auto feed = openFeed(settings, &why);
    if (!feed) {
        std::fprintf(errors, "heart-monitor: cannot analyse '%s': %s\n", settings.file.c_str(),
                     why.c_str());
        return 1;
    }
    // A demo runs for the time asked; a file to its end.
    const std::int64_t endMs = isDemo(settings.file)
                                   ? std::int64_t(std::floor(settings.seconds * 1000))
                                   : std::numeric_limits<std::int64_t>::max();

    bool failed = false;
    const Headless headless(errors, failed);
    // The clock comes first, so that the window's timers tick on it.
    window::SimulatedClock clock;
    capture::setSourceFactory(
        capture::chainSources(capture::SteppedSource::factory(feed), settings.filters, nullptr));

    monitor::Form1 form;
    form.Buffer.setText(QString::fromStdString(settings.graphTime));
    if (settings.triggerLevel) {
        form.AutoTrigger.setValue(0);
        form.AutoTrigger.click();
        form.TriggerLevel.setText(QString::fromStdString(*settings.triggerLevel));
    }
    form.show();
    QCoreApplication::processEvents();
    sizeGraph(form, settings.graphWidth, settings.graphHeight);

    monitor::BeatLog beats(log, [&clock] { return clock.now(); });
    form.onEvent = [&beats](const monitor::MonitorEvent& e) { beats.record(e); };

    form.Command1.click(); // Start, at 0 ms
    if (failed || form.Command1.caption() != QStringLiteral("Stop Recording"))
        return 1;
    clock.run([&feed, &form, &settings, endMs](std::int64_t t) {
        if (settings.beforeEvent)
            settings.beforeEvent(form, t);
        return t <= endMs && feed->advanceTo(capture::SteppedSource::samplesByMs(std::uint64_t(t)));
    });
    form.Command1.click(); // Stop
    form.onEvent = {};

    if (!settings.snapshot.empty() &&
        !form.Picture1.image().save(QString::fromStdString(settings.snapshot), "PNG")) {
        std::fprintf(errors, "heart-monitor: cannot write the snapshot '%s'\n",
                     settings.snapshot.c_str());
        return 1;
    }
    if (beats.failed()) {
        std::fprintf(errors, "heart-monitor: writing the beat log failed\n");
        return 1;
    }
    form.close();
    return 0;
}

} // namespace analysis
