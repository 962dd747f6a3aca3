#include "app/recordingreport.h"
#include "capture/recording/recordingsource.h"
#include "filesizelimit.h"
#include "formfixture.h"
#include "scriptedsource.h"
#include "soundfiles.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

// A recording whose file stops taking samples is shown in a message box as soon as the
// window learns of it (what failed, what the file holds), once; the monitor records on.
// The writer's thread finds it in its first round, or, behind a writer that waits (the
// case's parameter), only as the file is finished at Stop, which shows it then.
class RecordingFailure : public FormFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(RecordingFailure, IsShownOnceWithWhatTheFileHoldsAndTheMonitorGoesOn)
{
    const bool foundAtStop = GetParam();
    TempFolder folder;
    capture::RecordingSettings settings;
    settings.path = folder.file("full.wav").string();
    if (foundAtStop)
        settings.writeInterval = std::chrono::hours(1);
    const auto recording = std::make_shared<capture::Recording>(settings);
    recordFrom(capture::RecordingSource::factory(
        [this] { return std::make_unique<capture::ScriptedSource>(script); }, recording));
    form->takeWarning = [recording] {
        const auto failed = recording->takeFailure();
        return failed ? QString::fromStdString(recordingFailureMessage(*failed)) : QString();
    };
    {
        const FileSizeLimit full(64 * 1024);
        press();
        pushSamples(100000, 1000);
        tick();
        // The writer's thread takes its time; the refreshes go on until it is done.
        for (int i = 0; !foundAtStop && messages.empty() && i < 100000; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            tick();
        }
        EXPECT_EQ(messages.size(), foundAtStop ? 0u : 1u);
        EXPECT_EQ(form->Command1.caption(), "Stop Recording");
        const QString shown = form->Text1.text();
        pushSamples(2205);
        tick();
        EXPECT_NE(form->Text1.text(), shown) << "the monitor stopped drawing";
        press();
    }
    ASSERT_EQ(messages.size(), 1u);
    const std::size_t held = readSoundFile(settings.path).size();
    EXPECT_GT(held, 0u);
    EXPECT_LT(held, 32768u);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f s", double(held) / 44100);
    EXPECT_EQ(messages[0].text.toStdString(),
              "Writing the recording '" + settings.path +
                  "' failed: File too large.\n\nThe file holds " + seconds + " (" +
                  std::to_string(held) +
                  " samples), complete; nothing after that is recorded. The monitor goes on.");
    EXPECT_EQ(messages[0].flags, 48);
    ASSERT_EQ(recording->files().size(), 1u);
    EXPECT_EQ(recording->files()[0].summary.samples, held);
    EXPECT_TRUE(recording->anyFailed());
}

INSTANTIATE_TEST_SUITE_P(WhileRecordingAndAtStop, RecordingFailure, ::testing::Bool());
