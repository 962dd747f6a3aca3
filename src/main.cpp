// heart-monitor: a heart-beat monitor on the sound card's recording input.

#include "analysis/analysis.h"
#include "beephandler.h"
#include "capture/inputs.h"
#include "capture/recordingfile.h"
#include "capture/sourcechain.h"
#include "capture/toneplayer.h"
#include "monitor/beatlog.h"
#include "monitor/form1.h"
#include "options.h"
#include "quitonsignal.h"
#include "version.h"
#include "window/beep.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

int usageError(const std::string& what)
{
    std::fprintf(stderr, "heart-monitor: %s\nTry 'heart-monitor --help' for more information.\n",
                 what.c_str());
    return 2;
}

// The beat log's file: standard output for "-"; none for "".
struct LogFile {
    std::FILE* file = nullptr;
    bool owned = false;
    ~LogFile()
    {
        if (owned)
            std::fclose(file);
    }
};

std::optional<std::string> openLog(const std::string& path, LogFile& log)
{
    if (path.empty())
        return std::nullopt;
    if (path == "-") {
        log.file = stdout;
        return std::nullopt;
    }
    log.file = std::fopen(path.c_str(), "w");
    if (!log.file)
        return "cannot write the beat log '" + path + "': " + std::strerror(errno);
    log.owned = true;
    return std::nullopt;
}

capture::FilterSettings filterSettings(const Options& options)
{
    capture::FilterSettings filters;
    filters.notchHz = options.notch;
    filters.highPassHz = options.highPass;
    filters.invert = options.invert;
    return filters;
}

// The recordings of --record, checked at start-up: nullptr without the option or, with
// *error set, when the files cannot be made.
std::shared_ptr<capture::Recording> makeRecording(const Options& options, std::string* error)
{
    if (options.record.empty())
        return nullptr;
    *error = capture::checkRecordPath(options.record);
    if (!error->empty())
        return nullptr;
    const capture::FilterSettings filters = filterSettings(options);
    capture::RecordingSettings settings;
    settings.path = options.record;
    settings.software = "heart-monitor " HEART_MONITOR_VERSION;
    settings.comment = "input " + options.input + "; " +
                       (filters.any() ? "filtered: " + filters.describe() : "unfiltered");
    return std::make_shared<capture::Recording>(std::move(settings));
}

int runAnalysis(const Options& options, int argc, char** argv)
{
    LogFile log;
    if (const auto error = openLog(options.beats, log))
        return std::fprintf(stderr, "heart-monitor: %s\n", error->c_str()), 1;
    // No window: the graph is drawn offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    (void)argc;
    analysis::Settings settings;
    settings.file = options.analyze;
    settings.graphTime = options.graphTime;
    settings.triggerLevel = options.triggerLevel;
    settings.graphWidth = options.graphWidth;
    settings.graphHeight = options.graphHeight;
    settings.snapshot = options.snapshot;
    settings.filters = filterSettings(options);
    return analysis::analyze(settings, log.file ? log.file : stdout, stderr);
}

int runWindow(const Options& options, char** argv)
{
    capture::SourceFactory input; // empty: the default input, as the service opens it
    if (options.input != "default") {
        std::string error;
        const auto spec = capture::parseInputSpec(options.input, &error);
        if (!spec)
            return usageError("--input: " + error);
        if (const std::string problem = capture::checkInput(*spec); !problem.empty())
            return std::fprintf(stderr, "heart-monitor: %s\n", problem.c_str()), 1;
        input = capture::makeSourceFactory(*spec);
    }
    std::string recordError;
    const auto recording = makeRecording(options, &recordError);
    if (!recordError.empty())
        return std::fprintf(stderr, "heart-monitor: %s\n", recordError.c_str()), 1;
    if (auto chain = capture::chainSources(std::move(input), filterSettings(options), recording))
        capture::setSourceFactory(std::move(chain));
    LogFile logFile;
    if (const auto error = openLog(options.beats, logFile))
        return std::fprintf(stderr, "heart-monitor: %s\n", error->c_str()), 1;

    // Qt sees no arguments of ours; its own settings come from the environment.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("heart-monitor"));
    QApplication::setApplicationVersion(QStringLiteral(HEART_MONITOR_VERSION));
    // Interrupted while it records, the program finishes the file first.
    if (recording)
        quitOnTerminationSignals();

    // Muted, no output device is opened for the tone.
    std::optional<capture::TonePlayer> tone;
    if (!options.mute)
        tone.emplace();
    window::setBeepHandler(beepHandler(options.mute, [&tone] { return tone && tone->play(); }));

    monitor::Form1 form;
    QElapsedTimer uptime;
    uptime.start();
    std::unique_ptr<monitor::BeatLog> log;
    if (logFile.file) {
        log = std::make_unique<monitor::BeatLog>(logFile.file,
                                                 [&uptime] { return uptime.elapsed(); });
        form.onEvent = [&log, reported = false](const monitor::MonitorEvent& e) mutable {
            log->record(e);
            if (log->failed() && !reported) {
                std::fprintf(stderr, "heart-monitor: writing the beat log failed: %s\n",
                             std::strerror(errno));
                reported = true;
            }
        };
    }
    form.show();
    const int status = app.exec();
    form.onEvent = {};
    window::setBeepHandler({});
    capture::setSourceFactory({});
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.action) {
    case Options::Action::Help:
        std::fputs(usageText().c_str(), stdout);
        return 0;
    case Options::Action::Version:
        std::printf("heart-monitor %s\n", HEART_MONITOR_VERSION);
        return 0;
    case Options::Action::Error:
        return usageError(options.error);
    case Options::Action::ListInputs:
        std::fputs(capture::formatInputList(capture::listInputs()).c_str(), stdout);
        return 0;
    case Options::Action::Analyze:
        return runAnalysis(options, argc, argv);
    case Options::Action::Run:
        break;
    }
    return runWindow(options, argv);
}
