#include "app/beephandler.h"
#include "window/services.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Through the window's own beep: muted, the tone is never played (and the desktop's bell
// is not given back); otherwise each beep plays it once.
TEST(Beep, MuteSilencesTheToneAndNothingElseBeeps)
{
    for (const bool mute : {false, true}) {
        SCOPED_TRACE(mute);
        int tones = 0;
        const auto handler = beepHandler(mute, [&tones](std::string&) { return ++tones, true; });
        ASSERT_TRUE(handler);
        window::Services services;
        services.beep = handler;
        services.alert();
        services.alert();
        EXPECT_EQ(tones, mute ? 0 : 2);
    }
}

// A tone that cannot play is tried at every beat (the bell rings instead); a reason for it
// is told once for the run, also through copies of the handler, and none when there is none
// (a machine without an output device).
TEST(Beep, ATonelessReasonIsToldOnceAndTheBeatsGoOn)
{
    for (const std::string reason : {"the output device does not respond", ""}) {
        SCOPED_TRACE(reason);
        int tries = 0;
        std::vector<std::string> told;
        const auto handler = beepHandler(
            false,
            [&](std::string& why) {
                ++tries;
                why = reason;
                return false;
            },
            [&told](const std::string& text) { told.push_back(text); });
        window::Services services;
        services.beep = handler;
        const auto copy = handler;
        services.alert();
        services.alert();
        copy();
        EXPECT_EQ(tries, 3);
        EXPECT_EQ(told, reason.empty() ? std::vector<std::string>{} : std::vector{reason});
    }
}
