#include "app/livesession.h"
#include "app/runchoices.h"
#include "choices/choicestore.h"
#include "shareddata.h"
#include "soundfiles.h"
#include "testwavein.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

using choices::Command;

namespace {

// The live window with its menu bar, recording from the sources the session puts in
// place at each Start (the demo heart in real time unless a test chooses otherwise), and
// its choices kept in a settings file of the test's own. Message boxes are answered at
// once and remembered; the file dialogs answer from `answers`.
class LiveSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        services.messageBox = [this](const QString& text, int) { messages.push_back(text); };
        services.beep = [] {};
        store = std::make_unique<choices::ChoiceStore>(
            QString::fromStdString(folder.file("heart-monitor.conf").string()));
        chosen.input = "demo:72";
    }

    void open()
    {
        form = std::make_unique<monitor::Form1>(services);
        LiveSession::Desktop desktop;
        desktop.askPath = [this](Command, const QString&) {
            if (answers.empty())
                return QString();
            const QString answer = answers.front();
            answers.pop_front();
            return answer;
        };
        desktop.showText = [this](const QString& title, const QString& text) {
            shown.push_back(title + "\n" + text);
        };
        desktop.devices = [this] {
            ++deviceListings;
            return std::vector<std::string>{"Test: microphone"};
        };
        desktop.showRhythm = [this](bool show) { rhythmShown = show; };
        desktop.isRhythmShown = [this] { return rhythmShown; };
        session = std::make_unique<LiveSession>(*form, services, chosen, store.get(), desktop);
        sources = session->sourceFactory();
        session->attachMenuBar();
        form->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        if (form && form->recording())
            press();
        session.reset();
        form.reset();
    }

    // The item of a menu as it shows when opened now.
    QAction* item(const QString& menuTitle, const QString& text)
    {
        for (QMenu* menu : form->findChildren<QMenu*>()) {
            if (menu->title() != menuTitle)
                continue;
            emit menu->aboutToShow();
            for (QAction* action : menu->actions())
                if (action->text() == text)
                    return action;
        }
        ADD_FAILURE() << "no item " << text.toStdString() << " in " << menuTitle.toStdString();
        return nullptr;
    }
    // Chooses an item as a click would; its command runs from the event loop.
    void choose(const QString& menuTitle, const QString& text)
    {
        QAction* action = item(menuTitle, text);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled()) << text.toStdString();
        action->trigger();
        QCoreApplication::processEvents();
    }
    void press()
    {
        form->Command1.click();
        QCoreApplication::processEvents();
    }

    TempFolder folder;
    capture::SourceFactory sources;
    capture::TestWaveIn waveIn{
        [this]() -> std::unique_ptr<capture::Source> { return sources ? sources() : nullptr; }};
    window::Services services;
    std::unique_ptr<choices::ChoiceStore> store;
    choices::Choices chosen;
    std::unique_ptr<monitor::Form1> form;
    std::unique_ptr<LiveSession> session;
    std::vector<QString> messages;
    std::deque<QString> answers;
    std::vector<QString> shown;
    bool rhythmShown = false;
    int deviceListings = 0; // each starts the audio library: only as the Input menu opens
};

QString path(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

} // namespace

TEST_F(LiveSessionTest, TheMenuBarSetsTheChoicesAndKeepsThem)
{
    chosen.lastFile = "/rec/x.wav"; // as if from the command line: used, never kept
    open();
    ASSERT_NE(form->findChild<QMenuBar*>(), nullptr);
    EXPECT_EQ(form->scaleHeight(), 5175) << "the inner area keeps its twips below the bar";
    EXPECT_EQ(form->Picture1.scaleWidth(), 532);
    EXPECT_EQ(form->Picture1.scaleHeight(), 261);

    choose("&Signal", "Mains notch &50 Hz");
    choose("&Signal", "High-pass 0.&5 Hz");
    choose("&Signal", "&Invert");
    choose("&Input", "Test: microphone");
    choose("S&ound", "&Mute");
    choose("&View", "&Rhythm window");
    EXPECT_TRUE(item("&Signal", "&Invert")->isChecked());
    EXPECT_TRUE(item("&Input", "Test: microphone")->isChecked());
    EXPECT_FALSE(item("&Input", "Demo heart, &72 per minute")->isChecked());
    EXPECT_TRUE(session->muted());
    EXPECT_TRUE(rhythmShown);

    // Stopped, the detector changes the trigger's controls at once.
    choose("&Detector", "&QRS");
    EXPECT_FALSE(form->AutoTrigger.widget()->isEnabled());
    choose("&Detector", "&Classic level trigger");
    EXPECT_TRUE(form->AutoTrigger.widget()->isEnabled());

    choices::Choices expected = chosen;
    expected.notchHz = 50;
    expected.highPassHz = 0.5;
    expected.invert = true;
    expected.input = "Test: microphone";
    expected.mute = true;
    expected.rhythm = true;
    EXPECT_EQ(session->choices(), expected);
    choices::Choices kept = expected;
    kept.lastFile.clear();
    EXPECT_EQ(choices::ChoiceStore(path(folder.file("heart-monitor.conf"))).load(), kept);

    // A Rhythm window the user closed is no longer chosen at the next look.
    rhythmShown = false;
    EXPECT_FALSE(item("&View", "&Rhythm window")->isChecked());
}

TEST_F(LiveSessionTest, CaptureChoicesWhileRecordingWaitForTheNextStart)
{
    open();
    press();
    ASSERT_TRUE(form->recording());
    // The menus say so, and the detector is greyed.
    EXPECT_NE(item("&Signal", "Changes take effect at the next Start"), nullptr);
    EXPECT_FALSE(item("&Detector", "&QRS")->isEnabled());
    EXPECT_TRUE(item("S&ound", "&Mute")->isEnabled());

    const auto recordTo = folder.file("rec.wav");
    answers.push_back(path(recordTo));
    choose("&File", "&Record to…");
    EXPECT_TRUE(item("&File", "&Record to…")->isChecked());
    QTest::qWait(200);
    EXPECT_FALSE(std::filesystem::exists(recordTo)) << "not in the recording that runs";
    press();
    EXPECT_FALSE(std::filesystem::exists(recordTo));

    press(); // the next Start records
    ASSERT_TRUE(form->recording());
    EXPECT_TRUE(item("&Detector", "&QRS") && !item("&Detector", "&QRS")->isEnabled());
    QTest::qWait(300);
    press();
    ASSERT_TRUE(std::filesystem::exists(recordTo));
    EXPECT_GT(readSoundFile(recordTo).size(), 0u);

    // Chosen again, it turns off: the next Start records nothing more.
    choose("&File", "&Record to…");
    EXPECT_FALSE(item("&File", "&Record to…")->isChecked());
    press();
    QTest::qWait(100);
    press();
    EXPECT_FALSE(std::filesystem::exists(folder.file("rec-2.wav")));
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
}

TEST_F(LiveSessionTest, AChoiceThatCannotBeUsedIsAMessageBoxAndTheWindowGoesOn)
{
    open();
    const auto text = folder.file("notes.wav");
    std::ofstream(text) << "not a sound file\n";

    answers.push_back(path(text));
    choose("&File", "&Open recording…");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages.back().contains("notes.wav")) << messages.back().toStdString();
    EXPECT_EQ(session->choices().input, "demo:72");

    answers.push_back(path(folder.file("no-such-folder/rec.flac")));
    choose("&File", "&Record to…");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages.back().contains("does not exist")) << messages.back().toStdString();
    EXPECT_TRUE(session->choices().record.empty());

    // A device that is gone by the time Start is pressed: said, and the window stays
    // stopped and usable.
    choose("&Input", "Test: microphone");
    press();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_TRUE(messages.back().contains("Test: microphone")) << messages.back().toStdString();
    EXPECT_FALSE(form->recording());
    choose("&Input", "Demo heart, &90 per minute");
    press();
    EXPECT_TRUE(form->recording());
    press();

    answers.push_back(path(folder.file("no-such-folder/beats.csv")));
    choose("&File", "Save &beat log as…");
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_TRUE(messages.back().startsWith("Cannot write the beat log"))
        << messages.back().toStdString();
}

// The log of the whole run so far, as --beats writes it: each recording's times from its
// own start.
TEST_F(LiveSessionTest, SavesTheBeatLogAndThePictureOfTheGraph)
{
    open();
    monitor::MonitorEvent started;
    monitor::MonitorEvent beat;
    beat.kind = monitor::MonitorEvent::Kind::Beat;
    beat.column = 73;
    beat.heartRate = "71.9";
    beat.comment = "Dum de dum de do";
    session->record(started, 1000);
    session->record(beat, 1850);
    session->record(started, 9000);
    session->record(beat, 9400);

    const auto log = folder.file("beats.csv");
    answers.push_back(path(log));
    choose("&File", "Save &beat log as…");
    std::ifstream in(log);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "time_ms,event,column,heart_rate,trigger_level,comment,signal_ms,class\n"
                   "850,beat,73,71.9,,Dum de dum de do,,\n"
                   "400,beat,73,71.9,,Dum de dum de do,,\n");

    const auto picture = folder.file("graph.png");
    answers.push_back(path(picture));
    choose("&File", "Save &picture of the graph…");
    const QImage saved(path(picture));
    EXPECT_EQ(saved.size(),
              QSize(int(form->Picture1.scaleWidth()), int(form->Picture1.scaleHeight())));
    EXPECT_TRUE(messages.empty());
}

TEST_F(LiveSessionTest, HelpShowsTheReadmesSafetyTextAndAbout)
{
    open();
    choose("&Help", "&Wiring electrodes safely…");
    choose("&Help", "&About");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].startsWith(
        "Wiring electrodes safely\n## Wiring electrodes to a sound card safely"));
    EXPECT_TRUE(shown[0].contains("not a medical device"));
    EXPECT_FALSE(shown[0].contains("## Installing")) << "the section alone";
    EXPECT_TRUE(shown[1].contains("Heart Monitor " HEART_MONITOR_VERSION_FOR_TEST));
    EXPECT_TRUE(shown[1].contains("GNU General Public License, version 3 or later"));
    EXPECT_FALSE(shown[1].contains("rights reserved"));
    // Every library the program links, each with its licence.
    for (const char* library : {"Qt ", "Qt SVG", "PortAudio", "libsndfile", "libsamplerate",
                                "libFLAC", "libedf", "libbiosig", "QCustomPlot"}) {
        const qsizetype at = shown[1].indexOf(QLatin1String(library));
        ASSERT_GE(at, 0) << library;
        const QString line = shown[1].mid(at, shown[1].indexOf('\n', at) - at);
        EXPECT_TRUE(line.contains(QRegularExpression("\\((LGPL|GPL|MIT|BSD)[-.0-9A-Za-z]*\\)")))
            << line.toStdString();
    }
}

TEST_F(LiveSessionTest, TheDevicesAreListedOnlyAsTheInputMenuOpens)
{
    open();
    EXPECT_EQ(deviceListings, 0);
    ASSERT_NE(item(QStringLiteral("&Input"), QStringLiteral("Test: microphone")), nullptr);
    EXPECT_EQ(deviceListings, 1);
}

TEST_F(LiveSessionTest, QuitClosesTheWindow)
{
    open();
    choose("&File", "&Quit");
    EXPECT_FALSE(form->isVisible());
}

// The kept choices with the command line on top; what can no longer be used is left out
// for the run, and said.
TEST(RunChoices, TheCommandLineWinsAndKeptChoicesThatWentAreSaid)
{
    TempFolder folder;
    choices::Choices kept;
    kept.input = "demo:90";
    kept.notchHz = 50;
    kept.mute = true;
    kept.record = folder.file("rec.flac").string();

    std::vector<QString> problems;
    const Options options = parseOptions({"--notch", "60", "--detector", "qrs"});
    choices::Choices run = runChoices(options, kept, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(run.notchHz, 60);
    EXPECT_TRUE(run.qrsDetector);
    EXPECT_EQ(run.input, "demo:90");
    EXPECT_TRUE(run.mute);
    EXPECT_EQ(run.record, kept.record);

    kept.input = folder.file("gone.wav").string();
    kept.record = folder.file("gone/rec.flac").string();
    run = runChoices(parseOptions({}), kept, problems);
    EXPECT_EQ(run.input, "default");
    EXPECT_TRUE(run.record.empty());
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_TRUE(problems[0].contains("gone.wav")) << problems[0].toStdString();
    EXPECT_TRUE(problems[1].contains("does not exist")) << problems[1].toStdString();

    // A kept record that crashed its reader (libbiosig) is said once and left out, rather
    // than taking the program down at every start.
    const auto crashing = sharedData("repro/gdf-1byte-crash-a.gdf");
    if (!crashing.empty()) {
        problems.clear();
        kept.input = crashing.string();
        kept.record.clear();
        Options withChild = parseOptions({});
        withChild.records.childProgram = HM_BIOSIG_PROGRAM;
        run = runChoices(withChild, kept, problems);
        EXPECT_EQ(run.input, "default");
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_TRUE(problems[0].contains("its reader failed")) << problems[0].toStdString();
    }

    // Given on the command line, the kept ones are not even looked at.
    problems.clear();
    run = runChoices(parseOptions({"--input", "demo", "--record", "r.wav"}), kept, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(run.input, "demo");
    EXPECT_EQ(run.record, "r.wav");
}

TEST(StartingValues, TheCommandLineSetsTheClassicControlsElseTheyStartAsAlways)
{
    window::Services services;
    monitor::Form1 plain(services);
    setStartingValues(plain, parseOptions({"--notch", "50"}));
    EXPECT_EQ(plain.Buffer.text(), "6");
    EXPECT_EQ(plain.TriggerLevel.text(), ".5");
    EXPECT_EQ(plain.AutoTrigger.value(), 1);
    EXPECT_FALSE(plain.TriggerLevel.enabled());

    monitor::Form1 given(services);
    setStartingValues(given, parseOptions({"--graph-time", "3", "--trigger-level", ".3"}));
    EXPECT_EQ(given.Buffer.text(), "3");
    EXPECT_EQ(given.TriggerLevel.text(), ".3");
    EXPECT_EQ(given.AutoTrigger.value(), 0);
    EXPECT_TRUE(given.TriggerLevel.enabled()) << "typed by hand, as with AutoSet unticked";
}

// Open recording… shows every file the program reads at first, records with sound files.
TEST(OpenRecordingFilter, AllReadableFilesComeFirstWithSoundFilesAndRecords)
{
    const QStringList filters = openRecordingFilter().split(QStringLiteral(";;"));
    ASSERT_EQ(filters.size(), 4);
    EXPECT_TRUE(filters[0].startsWith(QStringLiteral("All readable files (")))
        << filters[0].toStdString();
    for (const char* pattern : {"*.wav", "*.flac", "*.hea", "*.edf", "*.bdf", "*.gdf", "*.scp"})
        EXPECT_TRUE(filters[0].contains(QLatin1String(pattern))) << pattern;
    EXPECT_EQ(filters[3], QStringLiteral("All files (*)"));
}
