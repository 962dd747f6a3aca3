#include "app/program.h"

#include "analysis/analysis.h"
#include "app/beephandler.h"
#include "app/options.h"
#include "app/quitonsignal.h"
#include "app/recordingreport.h"
#include "app/samefile.h"
#include "capture/inputs/inputs.h"
#include "capture/inputs/sourcechain.h"
#include "capture/playback/toneplayer.h"
#include "capture/recording/recordingfile.h"
#include "capture/wavein/waveinservice.h"
#include "monitor/beatchannel.h"
#include "monitor/beatlog.h"
#include "monitor/detectingsource.h"
#include "monitor/form1.h"
#include "monitor/rhythmfeed.h"
#include "rhythmview/rhythmwindow.h"
#include "version.h"
#include "window/services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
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

int failure(const std::string& what)
{
    std::fprintf(stderr, "heart-monitor: %s\n", what.c_str());
    return 1;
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

// The recordings of --record, checked at start-up: nullptr without the option, an error
// when the files cannot be made. Each finished file is reported on standard error.
capture::Result<std::shared_ptr<capture::Recording>> makeRecording(const Options& options)
{
    if (options.record.empty())
        return std::shared_ptr<capture::Recording>();
    if (const capture::Status usable = capture::checkRecordPath(options.record); !usable)
        return usable.error();
    capture::RecordingSettings settings;
    settings.path = options.record;
    settings.software = "heart-monitor " HEART_MONITOR_VERSION;
    settings.comment =
        "input " + options.input + "; " +
        (options.filters.any() ? "filtered: " + options.filters.describe() : "unfiltered");
    return std::make_shared<capture::Recording>(
        std::move(settings), [](const capture::Recording::File& file) {
            std::fprintf(stderr, "%s\n", recordingReport(file).c_str());
            std::fflush(stderr);
        });
}

// The files a run reads, and those it writes over (recordings never replace a file).
std::vector<NamedFile> inputFiles(const Options& options)
{
    std::vector<NamedFile> files;
    if (options.action == Options::Action::Analyze)
        files.push_back({"--analyze", options.analysis.file});
    else if (const auto input = capture::parseInputSpec(options.input);
             input && input->kind == capture::InputSpec::Kind::File)
        files.push_back({"--input", input->path});
    // A WFDB record is read from its data and annotation files beside the header as well.
    if (!files.empty() &&
        QString::fromStdString(files[0].path).endsWith(".hea", Qt::CaseInsensitive)) {
        const std::string stem = files[0].path.substr(0, files[0].path.size() - 4);
        for (const char* ext : {".dat", ".atr"})
            files.push_back({files[0].option, stem + ext});
    }
    return files;
}

std::vector<NamedFile> outputFiles(const Options& options)
{
    std::vector<NamedFile> files;
    if (options.beats != "-")
        files.push_back({"--beats", options.beats});
    files.push_back({"--snapshot", options.analysis.snapshot});
    files.push_back({"--report", options.analysis.report});
    return files;
}

int runAnalysis(const Options& options, char** argv)
{
    LogFile log;
    auto openAfterInput = [&options, &log](std::FILE* errors) -> std::FILE* {
        if (const auto error = openLog(options.beats, log)) {
            std::fprintf(errors, "heart-monitor: %s\n", error->c_str());
            return nullptr;
        }
        return log.file ? log.file : stdout;
    };
    // No window: the graph is drawn offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    analysis::Settings settings = options.analysis;
    settings.filters = options.filters;
    settings.detector = options.detector;
    return analysis::analyze(settings, openAfterInput, stderr);
}

int runWindow(const Options& options, char** argv, window::TickObserver tickObserver)
{
    auto input = capture::parseInputSpec(options.input);
    if (!input)
        return usageError("--input: " + input.error().reason);
    if (!options.channel.empty() && input->kind != capture::InputSpec::Kind::File)
        return usageError("--channel picks a channel of a record file; --input " + options.input +
                          " has none");
    input->channel = options.channel;
    if (const capture::Status usable = capture::checkInput(*input); !usable)
        return failure(usable.error().reason);
    const auto recording = makeRecording(options);
    if (!recording)
        return failure(recording.error().reason);
    capture::SourceFactory sources =
        capture::chainSources(capture::makeSourceFactory(*input,
                                                         [](const std::string& text) {
                                                             std::fprintf(stderr,
                                                                          "heart-monitor: "
                                                                          "warning: %s\n",
                                                                          text.c_str());
                                                         }),
                              options.filters, *recording);
    std::shared_ptr<monitor::BeatChannel> detected;
    if (options.detector == monitor::Detector::Qrs) {
        detected = std::make_shared<monitor::BeatChannel>();
        sources = monitor::DetectingSource::factory(std::move(sources), detected);
    }
    capture::WaveInService waveIn(std::move(sources));
    const capture::InstalledWaveIn installed(waveIn);
    LogFile logFile;
    if (const auto error = openLog(options.beats, logFile))
        return failure(*error);

    // Qt sees no arguments of ours; its own settings come from the environment.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("heart-monitor"));
    QApplication::setApplicationVersion(QStringLiteral(HEART_MONITOR_VERSION));
    // Interrupted while it records, the program finishes the file first. A file that
    // reaches the file-size limit (ulimit -f) fails its write with EFBIG and is reported
    // as a full disk would be, rather than ending the program with SIGXFSZ.
    if (*recording) {
        quitOnTerminationSignals();
        std::signal(SIGXFSZ, SIG_IGN);
    }

    // Muted, no output device is opened for the tone.
    std::optional<capture::TonePlayer> tone;
    if (!options.mute)
        tone.emplace();
    window::Services services;
    services.beep = beepHandler(options.mute, [&tone] { return tone && tone->play(); });
    services.tickObserver = std::move(tickObserver);

    auto form = std::make_unique<monitor::Form1>(services);
    if (detected)
        form->useQrsDetector(detected);
    if (*recording)
        form->takeWarning = [recording = *recording] {
            const auto failed = recording->takeFailure();
            return failed ? QString::fromStdString(recordingFailureMessage(*failed)) : QString();
        };
    QElapsedTimer uptime;
    uptime.start();
    std::unique_ptr<monitor::BeatLog> log;
    // A log that cannot be written is said once, on standard error and in the window
    // (after the refresh that found it, not inside it); monitoring goes on, and the exit
    // status says so.
    bool logReported = false;
    auto reportLogFailure = [&] {
        if (!log || !log->failed() || logReported)
            return;
        logReported = true;
        const std::string text = "Cannot write the beat log '" + options.beats +
                                 "': " + log->failure() + ". Monitoring goes on without it.";
        std::fprintf(stderr, "heart-monitor: %s\n", text.c_str());
        QTimer::singleShot(0, form.get(), [&services, &form, text] {
            services.message(QString::fromStdString(text), 48, form.get());
        });
    };
    if (logFile.file)
        log = std::make_unique<monitor::BeatLog>(logFile.file,
                                                 [&uptime] { return uptime.elapsed(); });
    // The Rhythm window reads the history its feed keeps from the same events.
    std::unique_ptr<monitor::RhythmFeed> rhythm;
    std::unique_ptr<rhythmview::RhythmWindow> rhythmWindow;
    if (options.rhythm) {
        rhythm = std::make_unique<monitor::RhythmFeed>();
        rhythmWindow = std::make_unique<rhythmview::RhythmWindow>(
            rhythm->history, rhythm->events,
            [&rhythm, &uptime] { return rhythm->sinceStart(uptime.elapsed()); });
    }
    if (log || rhythm) {
        form->onEvent = [&](const monitor::MonitorEvent& e) {
            if (log) {
                log->record(e);
                reportLogFailure();
            }
            if (rhythm)
                rhythm->record(e, uptime.elapsed());
        };
    }
    form->show();
    if (rhythmWindow) {
        // Beside the monitor where the screen has room, else as far right as it fits;
        // the monitor stays in front, its controls at hand.
        QPoint at = form->frameGeometry().topRight() + QPoint(8, 0);
        if (const QScreen* screen = form->screen()) {
            const QRect room = screen->availableGeometry();
            at.setX(std::max(room.left(), std::min(at.x(), room.right() - rhythmWindow->width())));
        }
        rhythmWindow->move(at);
        // Closing the monitor ends the program, the Rhythm window with it.
        rhythmWindow->setAttribute(Qt::WA_QuitOnClose, false);
        rhythmWindow->show();
        form->raise();
        form->activateWindow();
    }
    reportLogFailure(); // the header may have failed already
    int status = app.exec();
    form->onEvent = {};
    form.reset(); // closes the device: the last recording file is finished and reported
    // A beat log that could not be written, or a recording that lost samples to a failed
    // write, is a failed run, even when the window was closed as usual.
    if (status == 0 && ((log && log->failed()) || (*recording && (*recording)->anyFailed())))
        status = 1;
    return status;
}

} // namespace

int runProgram(int argc, char** argv, window::TickObserver tickObserver)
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
    case Options::Action::ListChannels: {
        const auto list = capture::listFileChannels(options.listChannels);
        if (!list)
            return failure(list.error().reason);
        std::fputs(list->c_str(), stdout);
        return 0;
    }
    case Options::Action::Analyze:
        if (const auto clash = outputOverInput(inputFiles(options), outputFiles(options)))
            return usageError(*clash);
        return runAnalysis(options, argv);
    case Options::Action::Run:
        break;
    }
    if (const auto clash = outputOverInput(inputFiles(options), outputFiles(options)))
        return usageError(*clash);
    return runWindow(options, argv, std::move(tickObserver));
}
