#include "app/program.h"

#include "analysis/analysis.h"
#include "app/beephandler.h"
#include "app/convertrun.h"
#include "app/exitstatus.h"
#include "app/guitext.h"
#include "app/livesession.h"
#include "app/manyfiles.h"
#include "app/oneatatime.h"
#include "app/options.h"
#include "app/qtmessages.h"
#include "app/quitonsignal.h"
#include "app/recordingreport.h"
#include "app/runchoices.h"
#include "app/samefile.h"
#include "app/whenexposed.h"
#include "app/windowplace.h"
#include "batch/summaryrow.h"
#include "capture/biosig/biosigprogram.h"
#include "capture/inputs/inputs.h"
#include "capture/inputs/sourcechain.h"
#include "capture/playback/toneplayer.h"
#include "capture/recording/recordingfile.h"
#include "capture/wavein/waveinservice.h"
#include "choices/choicestore.h"
#include "ecgtrace/qualitywatch.h"
#include "ecgtrace/tracering.h"
#include "ecgview/ecgwindow.h"
#include "monitor/beatchannel.h"
#include "monitor/beatlog.h"
#include "monitor/detectingsource.h"
#include "monitor/form1.h"
#include "monitor/rhythmfeed.h"
#include "monitor/tracefeed.h"
#include "rhythmview/rhythmwindow.h"
#include "version.h"
#include "window/services.h"

#include <QApplication>
#include <QDateTime>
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

// The beat log's file: standard output for "-"; none for "".
struct LogFile {
    std::FILE* file = nullptr;
    bool owned = false;
    ~LogFile() { close(); }
    // Closes a file of its own: the system's reason where that fails (the last of what
    // stdio held cannot be written, or the file system says so at its close).
    std::optional<std::string> close()
    {
        if (!owned)
            return std::nullopt;
        owned = false;
        if (std::fclose(file) == 0)
            return std::nullopt;
        return std::strerror(errno);
    }
};

// Standard output written out and closed as the run ends: data it still holds that cannot
// be written (a full disk, /dev/full), or a write to it that failed earlier, fails the run
// with the reason. A write that failed earlier in a run that failed was said there (the
// beat log's, the summary's of many files).
int closeStandardOutput(int status)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int flushError = errno;
    const bool failedBefore = std::ferror(stdout) != 0;
    const bool closed = std::fclose(stdout) == 0;
    const int closeError = errno;
    if ((flushed && closed && !failedBefore) || (failedBefore && status != 0))
        return status;
    const int error = !flushed ? flushError : closeError;
    std::fprintf(stderr, "heart-monitor: cannot write standard output: %s\n",
                 error != 0 ? std::strerror(error) : "a write failed");
    return status == 0 ? 1 : status;
}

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

// Now in ISO 8601, local time with its offset from UTC, to the second
// ("2026-03-01T09:30:00+01:00").
QString timeOfDayNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
}

// The files a run reads, and those it writes over (recordings never replace a file): a
// record is read from every file its header names (signal files, segments, annotations).
std::vector<NamedFile> inputFiles(const Options& options)
{
    std::string option, path;
    if (options.action == Options::Action::Analyze) {
        option = "--analyze";
        path = options.analysis.file;
    } else if (const auto input = capture::parseInputSpec(options.input, options.records);
               input && input->kind == capture::InputSpec::Kind::File) {
        option = "--input";
        path = input->path;
    }
    std::vector<NamedFile> files;
    if (!path.empty())
        for (const std::string& file : capture::inputFilesOf(path, options.records))
            files.push_back({option, file});
    return files;
}

std::vector<NamedFile> outputFiles(const Options& options)
{
    std::vector<NamedFile> files;
    if (options.beats != "-")
        files.push_back({"--beats", options.beats});
    files.push_back({"--snapshot", options.analysis.snapshot});
    files.push_back({"--report", options.analysis.report});
    files.push_back({"--annotations", analysis::annotationFile(options.analysis)});
    return files;
}

int runAnalysis(const Options& options, char** argv)
{
    LogFile log;
    // With --summary the beat log goes to --beats FILE or nowhere; standard output is the
    // summary's.
    auto openAfterInput = [&options, &log](std::FILE* errors) -> std::FILE* {
        if (options.summary && options.beats.empty()) {
            log.file = std::fopen("/dev/null", "w");
            log.owned = log.file != nullptr;
            return log.file;
        }
        if (const auto error = openLog(options.beats, log)) {
            std::fprintf(errors, "heart-monitor: %s\n", error->c_str());
            return nullptr;
        }
        return log.file ? log.file : stdout;
    };
    analysis::Settings settings = options.analysis;
    settings.filters = options.filters;
    settings.detector = options.detector;
    settings.beatLog = !(options.summary && options.beats.empty());
    // No window on screen: the graph is drawn offscreen. A run that needs no window starts
    // no GUI toolkit at all, but for a report, whose figures are drawn by widgets.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    std::unique_ptr<QApplication> app;
    if (analysis::needsWindow(settings) || !settings.report.empty())
        app = std::make_unique<QApplication>(qtArgc, argv);
    // A summary row carries the scores wherever the input has reference beats.
    settings.scoreWhereAnnotated = options.summary;
    std::optional<analysis::Totals> totals;
    settings.atEnd = [&totals](const analysis::Totals& t) { totals = t; };
    int status = analysis::analyze(settings, openAfterInput, stderr);
    const bool logged = log.owned && !options.beats.empty();
    if (const auto error = log.close(); error && logged) {
        std::fprintf(stderr, "heart-monitor: cannot write the beat log '%s': %s\n",
                     options.beats.c_str(), error->c_str());
        status = 1;
    }
    if (options.summary) {
        std::fputs(batch::summaryHeader().c_str(), stdout);
        std::fputs(batch::summaryRow(options.analysis.file, status == 0,
                                     logged ? options.beats : "", totals ? &*totals : nullptr)
                       .c_str(),
                   stdout);
    }
    return status;
}

// Whether the input's samples stand for millivolts (a record of the field's formats, whose
// voltages the one scale rule maps to 5 mV at full scale) rather than a sound's fractions of
// full scale. By the name: a file that is no sound file is taken for a record.
bool inMillivolts(const std::string& input)
{
    const auto spec = capture::parseInputSpec(input);
    if (!spec || spec->kind != capture::InputSpec::Kind::File)
        return false;
    const QString name = QString::fromStdString(spec->path).toLower();
    for (const std::string& extension : capture::soundFileExtensions())
        if (name.endsWith(QString::fromStdString(extension)))
            return false;
    return true;
}

// The ECG window's corner: the filters every Start put on the signal, and the trace's own
// low-pass.
QString filterText(const choices::Choices& c)
{
    const capture::FilterSettings filters{c.notchHz, c.highPassHz, c.invert};
    return (filters.any() ? QStringLiteral("Filters: ") + QString::fromStdString(filters.describe())
                          : QStringLiteral("No filters")) +
           QStringLiteral("; shown to 150 Hz");
}

ecgview::EcgSettings ecgSettingsOf(const choices::Choices& c)
{
    return {c.ecgSpeed, c.ecgGain, c.ecgScrolling, c.ecgCalibration};
}

int runWindow(const Options& options, char** argv, window::TickObserver tickObserver)
{
    // The command line's own choices are refused at start-up, as before any window.
    auto input = capture::parseInputSpec(options.input, options.records);
    if (!input)
        return usageError("--input: " + input.error().reason);
    if (!options.channel.empty() && input->kind != capture::InputSpec::Kind::File)
        return usageError("--channel picks a channel of a record file; --input " + options.input +
                          " has none");
    input->channel = options.channel;
    if (const capture::Status usable = capture::checkInput(*input); !usable)
        return failure(usable.error().reason);
    if (!options.record.empty())
        if (const capture::Status usable = capture::checkRecordPath(options.record); !usable)
            return failure(usable.error().reason);
    // Each open makes the sources that the last Start put in place.
    capture::SourceFactory startSources;
    capture::WaveInService waveIn([&startSources]() -> std::unique_ptr<capture::Source> {
        return startSources ? startSources() : nullptr;
    });
    const capture::InstalledWaveIn installed(waveIn);
    LogFile logFile;
    if (const auto error = openLog(options.beats, logFile))
        return failure(*error);

    // Qt sees no arguments of ours; its own settings come from the environment.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("heart-monitor"));
    QApplication::setApplicationVersion(QStringLiteral(HEART_MONITOR_VERSION));

    choices::ChoiceStore store(choices::ChoiceStore::defaultPath());
    std::vector<QString> problems;
    if (!store.problem().isEmpty()) {
        std::fprintf(stderr, "heart-monitor: %s\n", store.problem().toUtf8().constData());
        problems.push_back(store.problem());
    }
    const choices::Choices chosen = runChoices(options, store.load(), problems);

    // Interrupted while it records, the program finishes the file first. A file that
    // reaches the file-size limit (ulimit -f) fails its write with EFBIG and is reported
    // as a full disk would be, rather than ending the program with SIGXFSZ. Set up with
    // the run's first recording.
    auto finishOnSignals = [](const std::shared_ptr<capture::Recording>&) {
        quitOnTerminationSignals();
        std::signal(SIGXFSZ, SIG_IGN);
    };
    if (!chosen.record.empty())
        finishOnSignals(nullptr);

    // Muted, no output device is opened for the tone until the sound is turned on.
    std::optional<capture::TonePlayer> tone;
    if (!chosen.mute)
        tone.emplace();
    std::unique_ptr<LiveSession> session;
    // The tone is played on a thread of its own: a beep never holds the window, not even
    // with the audio server frozen. One that stopped answering is said once, on standard
    // error; the beats, the sweep and the files go on, with the desktop's bell.
    const auto sound = beepHandler(
        false,
        [&tone](std::string& why) {
            if (!tone)
                tone.emplace();
            if (tone->play())
                return true;
            if (tone->state() == capture::TonePlayer::State::NotResponding)
                why = "The beep cannot play: the output device does not respond (it took "
                      "longer than 2 seconds to answer). The desktop's bell rings instead.";
            return false;
        },
        [](const std::string& text) { std::fprintf(stderr, "heart-monitor: %s\n", text.c_str()); });
    window::Services services;
    services.beep = [&session, sound] {
        if (!session || !session->muted())
            sound();
    };
    services.tickObserver = std::move(tickObserver);

    auto form = std::make_unique<monitor::Form1>(services);
    setStartingValues(*form, options);
    QElapsedTimer uptime;
    uptime.start();

    // The signal's quality, judged from the ECG window's ring whether or not a window shows it: the
    // ECG and Rhythm windows say it, and a spell that lasts is an event of the report.
    ecgtrace::QualityWatch quality;

    // The Rhythm window reads the history its feed keeps from the same events; it is made
    // when first shown.
    monitor::RhythmFeed rhythm;
    std::unique_ptr<rhythmview::RhythmWindow> rhythmWindow;
    bool rhythmPending = false; // made, to be shown once the monitor has its frame
    LiveSession::Desktop desktop;
    desktop.showRhythm = [&](bool shown) {
        if (!shown) {
            rhythmPending = false;
            if (rhythmWindow)
                rhythmWindow->hide();
            return;
        }
        if (!rhythmWindow) {
            rhythmWindow = std::make_unique<rhythmview::RhythmWindow>(
                rhythm.history, rhythm.events,
                [&rhythm, &uptime] { return rhythm.sinceStart(uptime.elapsed()); });
            // Closing the monitor ends the program, the Rhythm window with it.
            rhythmWindow->setAttribute(Qt::WA_QuitOnClose, false);
            rhythmWindow->setSignalQuality(ecgtrace::qualityText(quality.shown()),
                                           quality.shown() == ecgtrace::Quality::Good);
            // Where it was last, fitted into the screens as they are; else beside the
            // monitor, within the monitor's screen, once the monitor has its frame and
            // its place (the window manager gives both some time after it shows).
            const QByteArray kept = store.geometry(choices::ChoiceStore::Window::Rhythm);
            if (!kept.isEmpty())
                restoreOnScreens(*rhythmWindow, kept);
            rhythmPending = true;
            auto show = [&form, &rhythmWindow, &rhythmPending, placed = !kept.isEmpty()] {
                if (!placed)
                    placeBeside(*rhythmWindow, *form, rhythmview::RhythmWindow::kNarrowest);
                if (!rhythmPending)
                    return; // hidden again meanwhile: placed for when it shows
                rhythmPending = false;
                rhythmWindow->show();
                form->raise();
                form->activateWindow();
                // Its own frame, known once shown, must fit the screen too.
                whenFramed(*rhythmWindow, [&rhythmWindow] { keepOnScreen(*rhythmWindow); });
            };
            if (form->isVisible())
                whenFramed(*form, show);
            else
                show();
            return;
        }
        // Shown again: where it was, unless the screens changed under it meanwhile. The
        // monitor stays in front, its controls at hand.
        rhythmWindow->show();
        keepOnScreen(*rhythmWindow);
        form->raise();
        form->activateWindow();
    };
    desktop.isRhythmShown = [&rhythmWindow, &rhythmPending] {
        return rhythmPending || (rhythmWindow && rhythmWindow->isVisible());
    };

    // The ECG window reads the ring every Start's sources fill on the capture thread (30
    // minutes at 500 Hz, kept also while the window is closed, so that it opens on the
    // last minutes) and the beats' places the same events give; it is made when first
    // shown, and draws nothing while hidden.
    const auto trace = std::make_shared<ecgtrace::TraceRing>();
    monitor::TraceFeed traceFeed(trace);
    std::unique_ptr<ecgview::EcgWindow> ecgWindow;
    desktop.showEcg = [&](bool shown) {
        if (!shown) {
            if (ecgWindow)
                ecgWindow->hide();
            return;
        }
        if (!ecgWindow) {
            ecgWindow = std::make_unique<ecgview::EcgWindow>(*trace, traceFeed.beats);
            ecgWindow->shareQuality(&quality);
            ecgWindow->refreshOnOwnerFrames();
            ecgWindow->setAttribute(Qt::WA_QuitOnClose, false);
            ecgWindow->setSettings(ecgSettingsOf(session->choices()));
            ecgWindow->setPhysical(inMillivolts(session->choices().input));
            ecgWindow->setFilters(filterText(session->choices()));
            ecgWindow->settingsChanged = [&session](const ecgview::EcgSettings& s) {
                session->edit([&s](choices::Choices& c) {
                    c.ecgSpeed = s.speed;
                    c.ecgGain = s.gain;
                    c.ecgScrolling = s.scrolling;
                    c.ecgCalibration = s.calibration;
                });
            };
            if (const QByteArray kept = store.geometry(choices::ChoiceStore::Window::Ecg);
                !kept.isEmpty())
                restoreOnScreens(*ecgWindow, kept);
            else if (const QScreen* screen = form->screen()) // below the monitor, on screen
                ecgWindow->setGeometry(fitInto(
                    QRect(form->frameGeometry().bottomLeft() + QPoint(0, 8), ecgWindow->size()),
                    screen->availableGeometry()));
        }
        ecgWindow->show();
        form->raise();
        form->activateWindow();
    };
    // The ECG window draws at the monitor's frames (20 a second while it records): one
    // wake of the program a frame for both windows.
    form->onFrame = [&ecgWindow] {
        if (ecgWindow && ecgWindow->isVisible())
            ecgWindow->refresh();
    };
    desktop.isEcgShown = [&ecgWindow] { return ecgWindow && ecgWindow->isVisible(); };

    session = std::make_unique<LiveSession>(*form, services, chosen, &store, std::move(desktop));
    session->onRecording = finishOnSignals;
    session->setRecordChannel(options.input, options.channel);
    session->setRecordOptions(options.records);
    session->setTrace(trace);
    startSources = session->sourceFactory();
    form->takeWarning = [&session] { return session->takeWarning(); };
    session->attachMenuBar();
    if (const QByteArray geometry = store.geometry(); !geometry.isEmpty())
        restoreOnScreens(*form, geometry);

    std::unique_ptr<monitor::BeatLog> log;
    // A log that cannot be written is said once, on standard error and in the window
    // (after the refresh that found it, not inside it); monitoring goes on, and the exit
    // status says so.
    bool logReported = false;
    // Every message of the start and of the log, each box after the last one is dismissed.
    OneAtATime messages([&services, &form](const QString& text) {
        services.message(text, window::kMsgExclamation, form.get());
    });
    auto reportLogFailure = [&] {
        if (!log || !log->failed() || logReported)
            return;
        logReported = true;
        const std::string text = "Cannot write the beat log '" + options.beats +
                                 "': " + log->failure() + ". Monitoring goes on without it.";
        std::fprintf(stderr, "heart-monitor: %s\n", text.c_str());
        whenExposed(*form, [&messages, text] { messages.post(QString::fromStdString(text)); });
    };
    // Each event's time is read once, so the beat log, the Rhythm window and an EDF+
    // recording's marks give it the same millisecond however late the thread runs.
    std::int64_t eventMs = 0;
    if (logFile.file)
        log = std::make_unique<monitor::BeatLog>(logFile.file, [&eventMs] { return eventMs; });
    form->onEvent = [&](const monitor::MonitorEvent& shown) {
        eventMs = uptime.elapsed();
        // Each run's start is kept with its time of day, for the beat logs of the run.
        monitor::MonitorEvent e = shown;
        if (e.kind == monitor::MonitorEvent::Kind::Started)
            e.timeOfDay = timeOfDayNow();
        if (log) {
            log->record(e);
            reportLogFailure();
        }
        rhythm.record(e, eventMs);
        traceFeed.record(e);
        if (e.kind == monitor::MonitorEvent::Kind::Started && ecgWindow) {
            // What this Start put in place.
            ecgWindow->setPhysical(inMillivolts(session->choices().input));
            ecgWindow->setFilters(filterText(session->choices()));
        }
        session->record(e, eventMs);
    };
    // Four times a second: the quality needs half a second of new signal to judge again.
    QTimer qualityTimer;
    QObject::connect(&qualityTimer, &QTimer::timeout, [&] {
        if (!quality.update(*trace))
            return;
        if (rhythmWindow)
            rhythmWindow->setSignalQuality(ecgtrace::qualityText(quality.shown()),
                                           quality.shown() == ecgtrace::Quality::Good);
        if (const auto& spell = quality.spell())
            rhythm.events.noise(spell->startSeconds * 1000, spell->endSeconds * 1000,
                                ecgtrace::qualityText(spell->quality));
    });
    qualityTimer.start(250);
    form->show();
    session->showChosenWindows();
    reportLogFailure(); // the header may have failed already
    // The start-up problems one after another, each box centred on the window once it is
    // on the screen (not at the corner where it stood before it was mapped).
    if (!problems.empty())
        whenExposed(*form, [&messages, problems] {
            for (const QString& problem : problems)
                messages.post(windowText(problem.toStdString()));
        });
    int status = app.exec();
    store.saveGeometry(form->saveGeometry());
    if (rhythmWindow)
        store.saveGeometry(rhythmWindow->saveGeometry(), choices::ChoiceStore::Window::Rhythm);
    if (ecgWindow)
        store.saveGeometry(ecgWindow->saveGeometry(), choices::ChoiceStore::Window::Ecg);
    form->onEvent = {};
    form->onFrame = {};
    form.reset(); // closes the device: the last recording file is finished and reported
    // A beat log that could not be written, or a recording that lost samples to a failed
    // write, is a failed run, even when the window was closed as usual.
    if (status == 0 && ((log && log->failed()) || session->anyRecordingFailed()))
        status = 1;
    if (const auto error = logFile.close(); error && !logReported) {
        std::fprintf(stderr, "heart-monitor: cannot write the beat log '%s': %s\n",
                     options.beats.c_str(), error->c_str());
        status = 1;
    }
    return status;
}

// Prints a listing, the help or the version: 0, or 1 with the reason when it cannot.
int printOut(const std::string& text)
{
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
        return failure(std::string("cannot write standard output: ") + std::strerror(errno));
    return 0;
}

int runOptions(int argc, char** argv, window::TickObserver tickObserver)
{
    // A file that reaches the file-size limit (ulimit -f) fails its write with EFBIG, and
    // is reported as one on a full disk is, rather than ending the program with SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    // The formats only libbiosig reads are read by a child of a program of its own,
    // heart-monitor-biosig, beside this one or where it is installed.
    options.records.childProgram = capture::findBiosigChild(capture::runningExecutable());
    options.analysis.records = options.records;
    switch (options.action) {
    case Options::Action::Help:
        return printOut(usageText());
    case Options::Action::Version:
        return printOut(std::string("heart-monitor ") + HEART_MONITOR_VERSION + "\n");
    case Options::Action::Error:
        return usageError(options.error);
    case Options::Action::ListInputs:
        return printOut(capture::formatInputList(capture::listInputs()));
    case Options::Action::ListChannels: {
        const auto list = capture::listFileChannels(options.listChannels, options.records);
        if (!list)
            return failure(list.error().reason);
        return printOut(*list);
    }
    case Options::Action::Convert:
        return runConvert(options);
    case Options::Action::Analyze:
        if (analyzesManyFiles(options))
            return analyzeManyFiles(options, std::vector<std::string>(argv + 1, argv + argc));
        if (options.given.contains("--jobs"))
            return usageError("--jobs shares many files out among analyses; --analyze '" +
                              options.analysis.file + "' is one file");
        if (options.analysis.report == "html" || options.analysis.report == "pdf" ||
            options.analysis.report == "json")
            return usageError("--report: '" + options.analysis.report +
                              "' must name a .html, .pdf or .json file (html, pdf or json "
                              "alone is the format of the reports --out holds)");
        if (const auto clash = outputOverInput(inputFiles(options), outputFiles(options)))
            return usageError(*clash);
        if (const auto clash = outputsOverEachOther(outputFiles(options)))
            return usageError(*clash);
        return runAnalysis(options, argv);
    case Options::Action::Run:
        break;
    }
    if (const auto clash = outputOverInput(inputFiles(options), outputFiles(options)))
        return usageError(*clash);
    if (const auto clash = outputsOverEachOther(outputFiles(options)))
        return usageError(*clash);
    return runWindow(options, argv, std::move(tickObserver));
}

} // namespace

int runProgram(int argc, char** argv, window::TickObserver tickObserver)
{
    quietQtNotes(); // standard error holds the program's own messages only
    return closeStandardOutput(runOptions(argc, argv, std::move(tickObserver)));
}
