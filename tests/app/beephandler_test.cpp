#include "app/beephandler.h"
#include "window/services.h"

#include <gtest/gtest.h>

// Through the window's own beep: muted, the tone is never played (and the desktop's bell
// is not given back); otherwise each beep plays it once.
TEST(Beep, MuteSilencesTheToneAndNothingElseBeeps)
{
    for (const bool mute : {false, true}) {
        SCOPED_TRACE(mute);
        int tones = 0;
        const auto handler = beepHandler(mute, [&tones] { return ++tones, true; });
        ASSERT_TRUE(handler);
        window::Services services;
        services.beep = handler;
        services.alert();
        services.alert();
        EXPECT_EQ(tones, mute ? 0 : 2);
    }
}
