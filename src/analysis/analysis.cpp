#include "analysis/analysis.h"

#include "analysis/atomicfile.h"
#include "analysis/beatpass.h"
#include "analysis/replayingsource.h"
#include "capture/inputs/fileinput.h"
#include "capture/inputs/inputs.h"
#include "capture/inputs/inputstart.h"
#include "capture/inputs/sourcechain.h"
#include "capture/records/channelchoice.h"
#include "capture/sources/steppedsource.h"
#include "capture/wavein/waveinservice.h"
#include "capture/wfdb/wfdbannotationwriter.h"
#include "monitor/beatchannel.h"
#include "monitor/beatlog.h"
#include "monitor/detectingsource.h"
#include "monitor/form1.h"
#include "monitor/rhythmfeed.h"
#include "report/htmlreport.h"
#include "report/jsonreport.h"
#include "report/pdfreport.h"
#include "report/stripchoice.h"
#include "rhythm/rhythmbeat.h"
#include "rhythm/variability.h"
#include "scoring/beatbybeat.h"
#include "scoring/scoring.h"
#include "window/services.h"
#include "window/simulatedclock.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QTimeZone>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace analysis {
namespace {

bool isDemo(const std::string& input)
{
    return input == "demo" || input.starts_with("demo:");
}

// The run's input. A file is opened at once, so that a bad one is reported before the run;
// the feed takes it over when the device first opens.
capture::Result<std::shared_ptr<capture::SteppedSource::Feed>>
openFeed(const Settings& settings, const capture::InputWarning& warning)
{
    using capture::Error;
    if (isDemo(settings.file)) {
        const auto spec = capture::parseInputSpec(settings.file, settings.records);
        if (!spec)
            return spec.error();
        if (!(settings.seconds > 0))
            return Error{capture::ErrorCode::Failed, "a demo run needs a length in seconds"};
        return capture::makeSteppedFeed(*spec);
    }
    auto reader =
        capture::openFileInput(settings.file, settings.channel, warning, settings.records);
    if (!reader)
        return reader.error();
    const auto opened =
        std::make_shared<std::unique_ptr<capture::SampleReader>>(std::move(reader).value());
    return std::make_shared<capture::SteppedSource::Feed>(
        [opened]() -> capture::Result<std::unique_ptr<capture::SampleReader>> {
            return std::move(*opened);
        });
}

// A beat matches a reference beat within 150 ms, as bxb matches them.
constexpr double kScoreWindow = 0.15;

// The beat log kept in memory as well, for the score.
class LogCopy {
public:
    LogCopy() : file(open_memstream(&text, &size)) {}
    ~LogCopy()
    {
        if (file)
            std::fclose(file);
        std::free(text);
    }
    LogCopy(const LogCopy&) = delete;
    LogCopy& operator=(const LogCopy&) = delete;
    std::FILE* stream() const { return file; }
    std::string contents()
    {
        std::fflush(file);
        return std::string(text, size);
    }

private:
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* file = nullptr;
};

// The beats of a run's beat log, placed in the signal; nullopt with *error when the log
// cannot be read. `codes`: each beat's WFDB code, from its class.
std::optional<std::vector<double>> detectedTimes(const std::string& log, double graphSeconds,
                                                 int width, std::string* error,
                                                 std::vector<int>& codes)
{
    std::istringstream in(log);
    const auto detected = scoring::readBeatLog(in, graphSeconds, double(width), error);
    if (!detected)
        return std::nullopt;
    std::vector<double> times;
    times.reserve(detected->size());
    codes.clear();
    for (const scoring::DetectedBeat& b : *detected) {
        times.push_back(b.time);
        codes.push_back(capture::wfdb::beatCode(b.type));
    }
    return times;
}

// The score of the beats against the reference beats, beat by beat as bxb scores them at
// the record's own frame rate: the window, the start asked for (the learning period before
// it), the record's end, its flutter episodes left out.
report::ScoreSection scoreRun(const std::vector<double>& detected,
                              const capture::ReferenceBeats& reference, double from)
{
    const double rate = reference.frameRate;
    scoring::BeatReference ref{scoring::toSamples(reference.times, rate), {}};
    for (const auto& [on, off] : reference.flutter)
        ref.flutter.push_back({std::llround(on * rate), std::llround(off * rate)});
    const scoring::BeatCounts c =
        scoring::compareBeats(ref, scoring::toSamples(detected, rate),
                              scoring::beatComparison(rate, from, reference.seconds));
    report::ScoreSection section;
    section.reference = reference.source;
    section.window = kScoreWindow;
    section.from = from;
    section.references = c.references();
    section.detected = c.detections();
    section.matched = c.truePositives;
    return section;
}

std::string percent(std::size_t part, std::size_t whole)
{
    if (whole == 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", 100.0 * double(part) / double(whole));
    return text;
}

// The picture as PNG, put in place whole or not at all.
std::optional<std::string> saveSnapshot(const QImage& image, const std::string& path)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::string("the picture could not be encoded");
    return writeFileAtomically(path, std::string_view(png.constData(), std::size_t(png.size())));
}

// When the input began, for the report's times of day; none for the demo, a file that says
// nothing of it, or one that is no regular file (a FIFO is read once).
report::ReportClock reportClock(const Settings& settings)
{
    std::error_code ec;
    if (isDemo(settings.file) || !std::filesystem::is_regular_file(settings.file, ec))
        return {};
    const auto start = capture::inputStart(settings.file, settings.records);
    if (!start)
        return {};
    const double whole = std::floor(start->second);
    const QDateTime at(QDate(start->year, start->month, start->day),
                       QTime(start->hour, start->minute, int(std::min(whole, 59.0)),
                             int((start->second - whole) * 1000)),
                       QTimeZone::utc());
    if (!at.isValid())
        return {};
    return start->utc ? report::ReportClock::fromUtc(at) : report::ReportClock::local(at);
}

// The strips of the report's events, read again from the input now that the run is over;
// or, in input.noStrips, why there are none.
void addStrips(report::ReportInput& input, const Settings& settings)
{
    const std::vector<report::StripEvent> chosen = report::chooseStrips(
        report::stripCandidates(*input.history, *input.events, input.seconds * 1000));
    if (chosen.empty())
        return;
    std::error_code ec;
    if (isDemo(settings.file)) {
        input.noStrips = "No strips: the demo's signal is made as it plays, and not kept.";
        return;
    }
    if (!std::filesystem::is_regular_file(settings.file, ec) &&
        !std::filesystem::is_regular_file(settings.file + ".hea", ec)) {
        input.noStrips = "No strips: the input cannot be read a second time.";
        return;
    }
    auto fail = [&input](const std::string& why) { input.noStrips = "No strips: " + why; };
    auto record = capture::openInputRecord(settings.file, settings.records);
    if (!record)
        return fail(record.error().reason);
    const auto channel = capture::chooseChannel(**record, settings.channel);
    if (!channel)
        return fail(channel.error().reason);
    const double lengthMs = input.seconds * 1000;
    std::vector<double> starts;
    for (const report::StripEvent& e : chosen)
        starts.push_back(report::stripStartMs(e, lengthMs));
    const auto values = report::readStrips(**record, *channel, starts, report::kStripMs);
    if (!values)
        return fail(values.error().reason);
    const rhythm::BeatHistory& history = *input.history;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        report::Strip strip;
        strip.title =
            chosen[i].what + QStringLiteral(" at ") + input.clock.timeText(chosen[i].startMs);
        strip.signal = (*values)[i];
        // Each beat marked with its class (the QRS detector's; none from the classic one).
        for (std::size_t b = history.firstFrom(starts[i]);
             b < history.size() && history[b].timeMs < starts[i] + report::kStripMs; ++b) {
            const char type = history[b].type;
            strip.beats.push_back({history[b].timeMs, type == rhythm::RhythmBeat::kNoClass
                                                          ? QString()
                                                          : QString(QChar(type))});
        }
        input.strips.push_back(std::move(strip));
    }
}

// The first `count` beats as seconds in the signal, their WFDB codes in `codes` and their
// atrial values (P-wave presence, organisation) as annotation numbers in `nums`.
std::vector<double> peakTimes(const std::vector<detect::Beat>& beats, std::size_t count,
                              std::vector<int>& codes, std::vector<int>& nums)
{
    std::vector<double> times;
    times.reserve(count);
    codes.clear();
    for (std::size_t k = 0; k < count && k < beats.size(); ++k) {
        times.push_back(peakSeconds(beats[k].peakSample));
        codes.push_back(capture::wfdb::beatCode(beats[k].type));
        nums.push_back(rhythm::atriaToNum(beats[k].pWave, beats[k].organisation));
    }
    return times;
}

// What a run writes once its beats are known, with or without the window: the score, the
// annotation file, the report and the totals. `codes`: the beats' WFDB codes, from their
// classes; `nums`: their annotation numbers (the atrial values, or none). Returns the
// status, `status` or 1.
int writeOutputs(const Settings& settings, const std::optional<std::vector<double>>& found,
                 const std::vector<int>& codes, const std::vector<int>& nums,
                 const std::optional<capture::ReferenceBeats>& reference, double annotationRate,
                 const monitor::RhythmFeed& rhythm, double seconds, int status, std::FILE* errors)
{
    std::optional<report::ScoreSection> scored;
    if (reference && found) {
        const double from = settings.scoreFrom.value_or(kScoreFromDefault);
        scored = scoreRun(*found, *reference, from);
        if (settings.score) {
            const std::size_t episodes = reference->flutter.size();
            const std::string flutter = episodes == 0
                                            ? ""
                                            : ", " + std::to_string(episodes) + " flutter episode" +
                                                  (episodes == 1 ? "" : "s") + " left out";
            std::fprintf(errors,
                         "heart-monitor: score against %s (%.0f ms window, from %g s%s%s): "
                         "reference beats %zu, detected %zu, sensitivity %s, positive "
                         "predictivity %s\n",
                         scored->reference.c_str(), scored->window * 1000, scored->from,
                         settings.scoreFrom ? "" : ", the default start", flutter.c_str(),
                         scored->references, scored->detected,
                         percent(scored->matched, scored->references).c_str(),
                         percent(scored->matched, scored->detected).c_str());
        }
    }
    if (annotationRate > 0 && found) {
        const std::string path = annotationFile(settings);
        const std::string bytes = capture::wfdb::beatAnnotationFile(
            scoring::toSamples(*found, annotationRate), codes, nums);
        if (const auto error = writeFileAtomically(path, bytes)) {
            std::fprintf(errors, "heart-monitor: cannot write the annotation file '%s': %s\n",
                         path.c_str(), error->c_str());
            status = 1;
        }
    }
    if (!settings.report.empty()) {
        report::ReportInput input;
        input.score = scored;
        input.file = settings.file;
        input.seconds = seconds;
        input.graphTime = settings.graphTime;
        input.detector = settings.detector == monitor::Detector::Qrs ? "qrs" : "classic";
        input.filters = settings.filters.any() ? settings.filters.describe() : "none";
        input.history = &rhythm.history;
        input.events = &rhythm.events;
        input.clock = reportClock(settings);
        const QString name = QString::fromStdString(settings.report);
        const bool pdf = name.endsWith(".pdf", Qt::CaseInsensitive);
        const bool json = name.endsWith(".json", Qt::CaseInsensitive);
        if (!json)
            addStrips(input, settings);
        const std::string page = json  ? report::jsonReport(input)
                                 : pdf ? report::pdfReport(input)
                                       : report::htmlReport(input);
        if (const auto error = writeFileAtomically(settings.report, page)) {
            std::fprintf(errors, "heart-monitor: cannot write the report '%s': %s\n",
                         settings.report.c_str(), error->c_str());
            status = 1;
        }
    }
    if (settings.atEnd) {
        Totals totals;
        totals.seconds = seconds;
        totals.beats = rhythm.history.total();
        totals.meanRate =
            rhythm::summarize(rhythm.history, -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::infinity())
                .meanRate;
        if (scored)
            totals.score = Totals::Score{scored->references, scored->detected, scored->matched};
        settings.atEnd(totals);
    }
    return status;
}

} // namespace

bool needsWindow(const Settings& settings)
{
    return settings.detector != monitor::Detector::Qrs || !settings.snapshot.empty() ||
           settings.beatLog || isDemo(settings.file) || settings.filters.any();
}

std::string annotationFile(const Settings& settings)
{
    if (settings.annotations.empty())
        return {};
    return (std::filesystem::path(settings.annotations) /
            (std::filesystem::path(settings.file).stem().string() + ".qrs"))
        .string();
}

int analyze(const Settings& settings, std::FILE* log, std::FILE* errors)
{
    return analyze(
        settings, [log](std::FILE*) { return log; }, errors);
}

int analyze(const Settings& settings, const LogOpener& openLog, std::FILE* errors)
{
    // A record's warnings (it clips) are said as the run reads it, on this thread.
    const capture::InputWarning warning = [errors](const std::string& text) {
        std::fprintf(errors, "heart-monitor: warning: %s\n", text.c_str());
    };
    std::optional<capture::ReferenceBeats> reference;
    if (settings.score || settings.scoreWhereAnnotated) {
        auto beats = isDemo(settings.file)
                         ? capture::Result<capture::ReferenceBeats>(capture::Error{
                               capture::ErrorCode::Failed, "the demo carries no reference beats"})
                         : capture::fileReferenceBeats(settings.file, settings.records);
        if (!beats && settings.score) {
            std::fprintf(errors, "heart-monitor: cannot score '%s': %s\n", settings.file.c_str(),
                         beats.error().reason.c_str());
            return 1;
        }
        if (beats)
            reference = std::move(beats).value();
    }
    // The frame rate the annotation file counts its times in: the record's own.
    double annotationRate = 0;
    if (!settings.annotations.empty()) {
        if (isDemo(settings.file)) {
            std::fprintf(errors, "heart-monitor: --annotations: the demo is no record to "
                                 "annotate\n");
            return 1;
        }
        std::error_code made;
        std::filesystem::create_directories(settings.annotations, made);
        if (made || !std::filesystem::is_directory(settings.annotations, made)) {
            std::fprintf(
                errors, "heart-monitor: --annotations: '%s' is no folder to write in%s%s\n",
                settings.annotations.c_str(), made ? ": " : "", made ? made.message().c_str() : "");
            return 1;
        }
        if (reference) {
            annotationRate = reference->frameRate;
        } else if (const auto record = capture::openInputRecord(settings.file, settings.records)) {
            annotationRate = (*record)->frameRate();
        } else {
            std::fprintf(errors, "heart-monitor: cannot analyse '%s': %s\n", settings.file.c_str(),
                         record.error().reason.c_str());
            return 1;
        }
    }
    // With the QRS detector, the beats of a file are found in one pass at the detector's
    // working rate, whether or not the window runs: a window shows those very beats.
    std::optional<BeatPass> pass;
    const bool window = needsWindow(settings);
    if (settings.detector == monitor::Detector::Qrs && !isDemo(settings.file) &&
        !settings.filters.any()) {
        // With the window, its own reading of the file says the warnings. The atrial
        // measures serve the rhythm's fibrillation (a report, the window's Rhythm) and the
        // annotations' numbers alone.
        const bool atria = window || !settings.report.empty() || !settings.annotations.empty();
        auto beats = findBeats(settings.file, settings.channel, settings.records,
                               window ? capture::InputWarning{} : warning, window, atria);
        if (!beats) {
            std::fprintf(errors, "heart-monitor: cannot analyse '%s': %s\n", settings.file.c_str(),
                         beats.error().reason.c_str());
            return 1;
        }
        pass = std::move(beats).value();
    }
    if (!window) {
        int status = 0;
        if (!pass->end) {
            std::fprintf(errors, "heart-monitor: %s\n", pass->end.error().reason.c_str());
            status = 1;
        }
        monitor::RhythmFeed rhythm;
        // The rhythm's events are the report's alone; the totals read the history.
        rhythm.keepEvents = !settings.report.empty();
        const std::size_t shown = feedRhythm(*pass, rhythm);
        std::vector<int> codes, nums;
        const std::vector<double> found = peakTimes(pass->peaks, shown, codes, nums);
        return writeOutputs(settings, found, codes, nums, reference, annotationRate, rhythm,
                            pass->seconds(), status, errors);
    }
    const auto opened = openFeed(settings, warning);
    if (!opened) {
        std::fprintf(errors, "heart-monitor: cannot analyse '%s': %s\n", settings.file.c_str(),
                     opened.error().reason.c_str());
        return 1;
    }
    std::FILE* const log = openLog(errors);
    if (!log)
        return 1;
    const std::shared_ptr<capture::SteppedSource::Feed> feed = *opened;
    // A demo runs for the time asked; a file to its end.
    const std::int64_t endMs = isDemo(settings.file)
                                   ? std::int64_t(std::floor(settings.seconds * 1000))
                                   : std::numeric_limits<std::int64_t>::max();

    // Without a window, a message is an error line and a beep is nothing.
    bool failed = false;
    window::SimulatedClock clock;
    window::Services services;
    services.beep = [] {};
    services.messageBox = [errors, &failed](const QString& text, int) {
        std::fprintf(errors, "heart-monitor: %s\n", text.toUtf8().constData());
        failed = true;
    };
    services.clock = &clock;
    capture::SourceFactory sources =
        capture::chainSources(capture::SteppedSource::factory(feed), settings.filters, nullptr);
    std::shared_ptr<monitor::BeatChannel> detected;
    if (pass && !pass->workingRate)
        pass.reset(); // a sound file: its stream is the detector's, as live
    if (pass) {
        detected = std::make_shared<monitor::BeatChannel>();
        sources = ReplayingSource::factory(
            std::move(sources), std::make_shared<const std::vector<detect::Beat>>(pass->peaks),
            pass->soundSamples(), detected);
    } else if (settings.detector == monitor::Detector::Qrs) {
        detected = std::make_shared<monitor::BeatChannel>();
        // A record's own rate, where known, says whether pacing spikes can show in it.
        const double sourceRate = annotationRate > 0 ? annotationRate
                                  : reference        ? reference->frameRate
                                                     : double(detect::kInputRate);
        sources = monitor::DetectingSource::factory(std::move(sources), detected, sourceRate);
    }
    capture::WaveInService waveIn(std::move(sources));
    const capture::InstalledWaveIn installed(waveIn);

    monitor::Form1 form(services);
    if (detected)
        form.useQrsDetector(detected);
    form.Buffer.setText(QString::fromStdString(settings.graphTime));
    if (settings.triggerLevel) {
        form.AutoTrigger.setValue(0);
        form.AutoTrigger.click();
        form.TriggerLevel.setText(QString::fromStdString(*settings.triggerLevel));
    }
    form.show();
    QCoreApplication::processEvents();
    form.setGraphSize(settings.graphWidth, settings.graphHeight);

    monitor::BeatLog beats(log, [&clock] { return clock.now(); });
    monitor::RhythmFeed rhythm;  // for the report
    std::optional<LogCopy> copy; // for the score and the annotation file
    std::optional<monitor::BeatLog> copied;
    // The QRS detector's beats as the window shows them, to the R peak's exact time.
    std::vector<double> shownPeaks;
    std::vector<int> shownCodes; // their WFDB codes
    std::vector<int> shownNums;  // their atrial values as annotation numbers
    if (settings.detector != monitor::Detector::Qrs && (reference || annotationRate > 0)) {
        copy.emplace();
        copied.emplace(copy->stream(), [&clock] { return clock.now(); });
    }
    form.onEvent = [&beats, &rhythm, &clock, &copied, &shownPeaks, &shownCodes,
                    &shownNums](const monitor::MonitorEvent& e) {
        if (e.kind == monitor::MonitorEvent::Kind::Beat && e.signalMs) {
            shownPeaks.push_back(*e.signalMs / 1000.0);
            shownCodes.push_back(capture::wfdb::beatCode(e.beatClass));
            shownNums.push_back(rhythm::atriaToNum(e.pWave, e.organisation));
        }
        beats.record(e);
        if (copied)
            copied->record(e);
        rhythm.record(e, clock.now());
    };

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

    // Every problem is said, and each makes the status 1. A file that could not be read to
    // its end is analysed and written as far as it was read.
    int status = 0;
    if (const capture::Status read = feed->endStatus(); !read) {
        std::fprintf(errors, "heart-monitor: %s\n", read.error().reason.c_str());
        status = 1;
    }
    if (!settings.snapshot.empty()) {
        if (const auto error = saveSnapshot(form.Picture1.image(), settings.snapshot)) {
            std::fprintf(errors, "heart-monitor: cannot write the snapshot '%s': %s\n",
                         settings.snapshot.c_str(), error->c_str());
            status = 1;
        }
    }
    std::optional<std::vector<double>> found; // the beats, seconds in the signal
    std::vector<int> codes;                   // their WFDB codes
    std::vector<int> nums;                    // their annotation numbers
    if (copy) {
        std::string error;
        const double graphSeconds =
            monitor::graphTime(QString::fromStdString(settings.graphTime)).value_or(6);
        found = detectedTimes(copy->contents(), graphSeconds, form.Picture1.image().width(), &error,
                              codes);
        if (!found) {
            std::fprintf(errors, "heart-monitor: the beats cannot be placed in the signal: %s\n",
                         error.c_str());
            status = 1;
        }
    }
    if (settings.detector == monitor::Detector::Qrs) {
        found = std::move(shownPeaks);
        codes = std::move(shownCodes);
        nums = std::move(shownNums);
    }
    if (beats.failed()) {
        std::fprintf(errors, "heart-monitor: writing the beat log failed: %s\n",
                     beats.failure().c_str());
        status = 1;
    }
    status =
        writeOutputs(settings, found, codes, nums, reference, annotationRate, rhythm,
                     double(feed->produced()) / double(capture::kSamplesPerSecond), status, errors);
    form.close();
    return status;
}

} // namespace analysis
