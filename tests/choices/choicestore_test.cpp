/*
 * Checks that user choices and window geometry survive from one run to the next through a settings
 * file. Each test works on a path inside its own temporary folder, writes there through a
 * ChoiceStore or directly with QSettings, then opens a new ChoiceStore on the same path and
 * compares what it loads. Writers sit in their own blocks, so they are destroyed before the next
 * reader opens the file. The cases cover full round trips, saving only differences, values that
 * are refused, and paths that are not regular files.
 */
#include "choices/choicestore.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using choices::Choices;
using choices::ChoiceStore;

TEST(ChoiceStore, KeepsWhatChangedForTheNextRun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("heart-monitor/heart-monitor.conf");
    Choices changed;
    {
        ChoiceStore store(path);
        EXPECT_EQ(store.load(), Choices{}) << "nothing kept yet";
        EXPECT_TRUE(store.geometry().isEmpty());
        changed.input = "demo:90";
        changed.lastFile = "/rec/a.wav";
        changed.record = "/rec/session.flac";
        changed.notchHz = 50;
        changed.highPassHz = 0.5;
        changed.invert = true;
        changed.qrsDetector = true;
        changed.mute = true;
        changed.rhythm = true;
        store.save(Choices{}, changed);
        store.saveGeometry("where the window was");
        // Saving the default window's geometry must not show up under Rhythm, so this is checked
        // before Rhythm gets its own.
        EXPECT_TRUE(store.geometry(ChoiceStore::Window::Rhythm).isEmpty());
        store.saveGeometry("where the Rhythm window was", ChoiceStore::Window::Rhythm);
    }
    ChoiceStore next(path);
    EXPECT_EQ(next.load(), changed);
    EXPECT_EQ(next.geometry(), "where the window was");
    EXPECT_EQ(next.geometry(ChoiceStore::Window::Rhythm), "where the Rhythm window was");
}

// A run whose command line said --notch 60 and --mute saves only what the menu changed:
// the kept notch and sound stay as they were.
TEST(ChoiceStore, WritesOnlyTheChoicesThatDiffer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("c.conf");
    Choices kept;
    kept.notchHz = 50;
    {
        ChoiceStore store(path);
        store.save(Choices{}, kept);
    }
    ChoiceStore store(path);
    Choices run = store.load();
    run.notchHz = 60; // the command line's
    run.mute = true;
    Choices menu = run;
    menu.invert = true;
    // Both arguments hold notch 60 and mute on, so invert is the only difference and the only
    // choice written. The file's notch stays 50, which a save of the whole of `menu` would have
    // turned into 60.
    store.save(run, menu);

    Choices expected = kept;
    expected.invert = true;
    EXPECT_EQ(ChoiceStore(path).load(), expected);
}

TEST(ChoiceStore, ReadsValuesThatMakeNoSenseAsTheDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("c.conf");
    {
        // QSettings flushes pending changes in its destructor, so the block has to end before a
        // store reads the file.
        QSettings raw(path, QSettings::IniFormat);
        raw.setValue("input/source", "");
        raw.setValue("file/recordTo", "session.mp3");
        raw.setValue("signal/notchHz", 55);
        raw.setValue("signal/highPassHz", "fast");
        raw.setValue("detector/kind", "psychic");
    }
    EXPECT_EQ(ChoiceStore(path).load(), Choices{});
    {
        // 1000 does parse as a number, unlike "fast" above, so this reaches the check on the value
        // itself. The other bad entries are still in the file.
        QSettings raw(path, QSettings::IniFormat);
        raw.setValue("signal/highPassHz", 1000);
    }
    EXPECT_EQ(ChoiceStore(path).load().highPassHz, 0);
}

// Every kind of file "Record to..." offers is kept; any other is dropped.
TEST(ChoiceStore, KeepsEachRecordingKindTheMenuOffers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("c.conf");
    // The edges: an upper-case extension counts, a bare ".edf" with no name before it does not,
    // and in "e.edf.txt" the last extension decides.
    const std::pair<std::string, bool> cases[] = {
        {"/rec/a.wav", true},  {"/rec/b.FLAC", true}, {"/rec/c.edf", true},
        {"/rec/d.mp3", false}, {".edf", false},       {"/rec/e.edf.txt", false},
    };
    for (const auto& [record, kept] : cases) {
        {
            QSettings raw(path, QSettings::IniFormat);
            raw.setValue("file/recordTo", QString::fromStdString(record));
        }
        EXPECT_EQ(ChoiceStore(path).load().record, kept ? record : "") << record;
    }
}

// A FIFO at the settings' path is neither read (which would wait for a writer for good)
// nor written: every choice is the default, and the reason is there to be said.
TEST(ChoiceStore, AFileThatIsNotRegularIsNeitherReadNorWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("heart-monitor.conf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    ChoiceStore store(path);
    EXPECT_EQ(store.load(), Choices{});
    EXPECT_TRUE(store.geometry().isEmpty());
    Choices changed;
    changed.mute = true;
    store.save(Choices{}, changed);
    store.saveGeometry("where the window was");
    EXPECT_EQ(store.problem(), "The settings file '" + path +
                                   "' is a FIFO (named pipe), not a regular file: the choices "
                                   "kept there are not read, and none are kept.");
    // Writing a new file and renaming it over the path would succeed without ever opening the
    // FIFO, so the path's kind is checked after both saves.
    EXPECT_FALSE(QFileInfo(path).isFile()) << "the FIFO was replaced by a file";

    EXPECT_TRUE(ChoiceStore(dir.filePath("new.conf")).problem().isEmpty()); // not there yet
    EXPECT_FALSE(ChoiceStore(dir.path()).problem().isEmpty());              // a folder
}

// The ECG window's chart and place are kept; a speed, gain or calibration it does not
// offer reads as the default.
TEST(ChoiceStore, KeepsTheEcgWindowsChoicesAndRefusesOthers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("heart-monitor.conf");
    // Every value here differs from its default (speed 25, gain 10, calibration 1), since a save
    // against `Choices{}` writes only differences.
    Choices changed;
    changed.ecg = true;
    changed.ecgSpeed = 12.5;
    changed.ecgGain = 40;
    changed.ecgScrolling = true;
    changed.ecgCalibration = 1.08;
    {
        ChoiceStore store(path);
        store.save(Choices{}, changed);
        store.saveGeometry("where the ECG window was", choices::ChoiceStore::Window::Ecg);
    }
    {
        ChoiceStore next(path);
        EXPECT_EQ(next.load(), changed);
        EXPECT_EQ(next.geometry(choices::ChoiceStore::Window::Ecg), "where the ECG window was");
        EXPECT_TRUE(next.geometry().isEmpty()) << "the monitor's is its own";
    }
    {
        // These overwrite the good values saved above: 30 and 9 are numbers but not on offer, and
        // "loud" is no number. Each falls back to its default, not to the earlier 12.5, 40 or
        // 1.08.
        QSettings raw(path, QSettings::IniFormat);
        raw.setValue("ecg/speed", 30);
        raw.setValue("ecg/gain", "loud");
        raw.setValue("ecg/calibration", 9);
    }
    const Choices read = ChoiceStore(path).load();
    EXPECT_EQ(read.ecgSpeed, 25);
    EXPECT_EQ(read.ecgGain, 10);
    EXPECT_EQ(read.ecgCalibration, 1);
}
