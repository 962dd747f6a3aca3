// A command line's reason as the window says it.

#include "app/guitext.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowText, PointsToTheInputMenuAndEndsInAFullStop)
{
    struct Case {
        const char* reason;
        const char* shown;
    };
    for (const Case c : {
             Case{"No input device number 7 (see --list-inputs)",
                  "No input device number 7 (the Input menu lists the devices)."},
             Case{"The input 'x' chosen last time: No input device number 7 (see --list-inputs). "
                  "The system's default input is used.",
                  "The input 'x' chosen last time: No input device number 7 (the Input menu "
                  "lists the devices). The system's default input is used."},
             // As a kept input's reason comes: the hint ends a sentence without its stop.
             Case{"No input device number 7 (see --list-inputs) The system's default input is "
                  "used.",
                  "No input device number 7 (the Input menu lists the devices). The system's "
                  "default input is used."},
             Case{"The input is empty: give default, a device number or name (see --list-inputs) "
                  "or an audio file.",
                  "The input is empty: give default, a device number or name (the Input menu "
                  "lists the devices) or an audio file."},
             Case{"Cannot record to 'a.mp3': the name must end in .wav, .flac or .edf.",
                  "Cannot record to 'a.mp3': the name must end in .wav, .flac or .edf."},
             Case{"The file 'x.wav' does not exist\n", "The file 'x.wav' does not exist."},
             Case{"", ""},
         }) {
        EXPECT_EQ(windowText(c.reason).toStdString(), c.shown) << c.reason;
    }
}

} // namespace
