#include "capture/portaudio/portaudiosession.h"
#include "capture/sources/portaudiosource.h"
#include "capture/wavein/captureformat.h"
#include "capture/wavein/wavein.h"
#include "testwavein.h"

#include <gtest/gtest.h>
#include <portaudio.h>
#include <string>

namespace {

// Probing prints through ALSA's error handler and, for the JACK plugin, straight to fd 2.
TEST(PortAudioSession, InitialisesWithoutPrintingToStderr)
{
    testing::internal::CaptureStderr();
    {
        capture::PortAudioSession session;
        EXPECT_TRUE(session.ok()) << session.errorText();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PortAudioSession, KeepsPortAudioInitialisedUntilTheLastSessionEnds)
{
    {
        capture::PortAudioSession outer;
        ASSERT_TRUE(outer.ok());
        {
            capture::PortAudioSession inner;
            ASSERT_TRUE(inner.ok());
        }
        EXPECT_GE(Pa_GetDeviceCount(), 0);
    }
    EXPECT_EQ(Pa_GetDeviceCount(), paNotInitialized);
}

// Only where the machine has no input device, as build machines often have none.
TEST(PortAudioSource, NoInputDeviceIsReportedWithPortAudiosReason)
{
    {
        capture::PortAudioSession session;
        if (Pa_GetDefaultInputDevice() != paNoDevice)
            GTEST_SKIP() << "this machine has a default input device";
    }
    const capture::TestWaveIn waveIn([] { return capture::makePortAudioSource(); });
    const WAVEFORMATEX format = capture::captureFormat();
    HWAVEIN hwi = 0;
    ASSERT_EQ(waveInOpen(&hwi, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(hwi, 0u);
    char text[256];
    waveInGetErrorTextA(MMSYSERR_BADDEVICEID, text, sizeof text);
    EXPECT_STREQ(
        text, "No recording device is available. PortAudio: Invalid device (default input: none)");
}

} // namespace
