#pragma once

#include "capture/core/source.h"
#include "capture/recording/recordingsource.h"
#include "capture/records/recordoptions.h"
#include "choices/choices.h"
#include "choices/choicestore.h"
#include "choices/menumodel.h"
#include "ecgtrace/tracering.h"
#include "monitor/beatchannel.h"
#include "monitor/form1.h"
#include "monitor/monitorevent.h"
#include "monitor/recordingmarks.h"
#include "window/services.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QMenuBar;

// The live window's choices beyond the classic controls: the menu bar that shows and
// changes them, what each Start opens from them, and keeping them (a ChoiceStore, if
// any). A choice of the input, the filters, the recording or the detector made while
// recording waits for the next Start; the sound and the Rhythm window change at once. A
// choice that cannot be used (a file that cannot be read, a folder that cannot be
// written, a device that is gone) is told in a message box and the window stays as it
// was. Window thread only. The form and the services must outlive it, and the form must
// not be started once it is gone.
class LiveSession : public QObject {
    Q_OBJECT
public:
    // What the session asks of the desktop; each has a default on Qt's own dialogs.
    struct Desktop {
        // The file for OpenRecording, RecordTo, SaveBeatLog or SavePicture; "" when the
        // user cancels.
        std::function<QString(choices::Command command, const QString& suggested)> askPath;
        // A page of Markdown in a window of its own.
        std::function<void(const QString& title, const QString& markdown)> showText;
        // The recording devices' names, read each time the Input menu opens.
        std::function<std::vector<std::string>()> devices;
        // Shows or hides the Rhythm window; empty: there is none. isRhythmShown tells
        // whether the user closed it.
        std::function<void(bool shown)> showRhythm;
        std::function<bool()> isRhythmShown;
        // The same for the ECG window.
        std::function<void(bool shown)> showEcg;
        std::function<bool()> isEcgShown;
    };

    // `chosen` is the run's choices (saved ones with the command line's on top); `store`,
    // if not nullptr, is told of every change made from the menu.
    LiveSession(monitor::Form1& form, const window::Services& services, choices::Choices chosen,
                choices::ChoiceStore* store, Desktop desktop = {});

    // For the wave-input service: the sources of the choices in place since the last
    // Start. The session must outlive the service.
    capture::SourceFactory sourceFactory();

    // Puts the menu bar on the form (before it is first shown).
    void attachMenuBar();

    // Once the form shows: the windows chosen beside it (the Rhythm window).
    void showChosenWindows();

    // Carries out a menu command, as its item does.
    void run(choices::Command command, const std::string& argument = {});

    const choices::Choices& choices() const { return chosen; }
    bool muted() const { return chosen.mute; }

    // Every event of the run, for "Save beat log as…": the log of the whole run so far,
    // as --beats writes it. `ms` is the run's uptime. The oldest go beyond kKeptEvents.
    void record(const monitor::MonitorEvent& event, std::int64_t ms);
    static constexpr std::size_t kKeptEvents = 1'000'000; // about 2 days at 250 per minute

    // A warning for the window about the recordings, each once (Form1::takeWarning).
    QString takeWarning();
    // Whether any recording of the run failed to write.
    bool anyRecordingFailed() const;
    // Called with each recording made (the program then finishes files on SIGTERM).
    std::function<void(const std::shared_ptr<capture::Recording>&)> onRecording;
    // The channel --channel picked of the record file --input named; used while that file
    // stays the input.
    void setRecordChannel(std::string input, std::string channel)
    {
        channelOf = std::move(input);
        recordChannel = std::move(channel);
    }
    // The ECG window's ring, which every Start's sources then fill; none: no trace.
    void setTrace(std::shared_ptr<ecgtrace::TraceRing> ring) { trace = std::move(ring); }
    // Changes choices that have no menu item (the ECG window's chart), kept as the menu's.
    void edit(const std::function<void(choices::Choices&)>& change);
    // How every record the session opens is read (--annotator, the child reader).
    void setRecordOptions(capture::RecordOptions options) { records = std::move(options); }

private:
    bool prepareStart();
    void fill(QMenu* menu, std::size_t index, bool listDevices = true);
    void forgetClosedRhythm();
    void changed(const choices::Choices& before);
    void change(choices::Command command, const std::string& argument);
    void saveBeatLog();
    void savePicture();
    void showAbout();
    void tell(const QString& text);
    choices::MenuContext context() const;

    monitor::Form1& form;
    const window::Services& services;
    choices::Choices chosen;
    choices::ChoiceStore* store;
    Desktop desktop;
    QMenuBar* menuBar = nullptr;

    // What the last Start put in place.
    capture::SourceFactory startSources;
    std::shared_ptr<capture::Recording> recording; // the current one, for its numbering
    std::vector<std::shared_ptr<capture::Recording>> recordings;
    std::string channelOf, recordChannel;
    capture::RecordOptions records;
    std::unique_ptr<monitor::RecordingMarks> marks; // for an EDF+ recording's annotations
    std::shared_ptr<ecgtrace::TraceRing> trace;
    std::deque<std::pair<monitor::MonitorEvent, std::int64_t>> events;
};

// The file types "Open recording…" offers, "All readable files" (sound files and the
// records of the field's formats) first.
QString openRecordingFilter();
