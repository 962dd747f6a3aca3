#include "capture/wavein/captureformat.h"
#include "capture/wavein/wavein.h"
#include "testwavein.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

class ErrorText : public ::testing::Test {
protected:
    // An open that fails as the scripted source says: its reason follows the text of the
    // code until the next open.
    void failOpen(capture::ErrorCode code, std::string reason)
    {
        waveIn.script->openResult = capture::Error{code, std::move(reason)};
        const WAVEFORMATEX format = capture::captureFormat();
        HWAVEIN hwi = 0;
        ASSERT_NE(waveInOpen(&hwi, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    }

    capture::ScriptedWaveIn waveIn;
};

std::string textOf(MMRESULT code, MMRESULT expectedResult = MMSYSERR_NOERROR)
{
    char text[256];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(waveInGetErrorTextA(code, text, sizeof text), expectedResult);
    return text;
}

TEST_F(ErrorText, EveryCodeHasItsOwnText)
{
    const std::pair<MMRESULT, const char*> cases[] = {
        {MMSYSERR_ERROR, "The recording device reported an error."},
        {MMSYSERR_BADDEVICEID, "No recording device is available."},
        {MMSYSERR_ALLOCATED, "The recording device is already in use."},
        {MMSYSERR_INVALHANDLE, "The recording device is not open."},
        {MMSYSERR_NODRIVER, "No audio driver is available."},
        {MMSYSERR_NOMEM, "Not enough memory to record."},
        {MMSYSERR_INVALPARAM, "Invalid parameter passed to the recording device."},
        {MMSYSERR_READERROR, "The recording input cannot be read."},
        {WAVERR_BADFORMAT, "The recording device cannot record 44,100 Hz 16-bit mono."},
        {WAVERR_STILLPLAYING, "The buffer is still being recorded into."},
        {WAVERR_UNPREPARED, "The buffer header is not prepared."},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(textOf(code), text) << code;
}

TEST_F(ErrorText, UnknownCodeIsNamedAndReportedAsBadErrorNumber)
{
    const std::string text = textOf(99, MMSYSERR_BADERRNUM);
    EXPECT_NE(text.find("99"), std::string::npos) << text;
}

TEST_F(ErrorText, ReasonFollowsTheTextOfItsCodeOnly)
{
    failOpen(capture::ErrorCode::Busy, "PortAudio: Device unavailable");
    EXPECT_EQ(textOf(MMSYSERR_ALLOCATED),
              "The recording device is already in use. PortAudio: Device unavailable");
    EXPECT_EQ(textOf(MMSYSERR_NODRIVER), "No audio driver is available.");
}

TEST_F(ErrorText, TruncatesToTheBufferAndAlwaysEndsWithZero)
{
    // "No audio driver is available." has 29 characters.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {1, ""},
        {3, "No"},
        {29, "No audio driver is available"},
        {30, "No audio driver is available."},
    };
    for (const auto& [size, expected] : cases) {
        char text[40];
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(waveInGetErrorTextA(MMSYSERR_NODRIVER, text, size), MMSYSERR_NOERROR);
        EXPECT_STREQ(text, expected) << size;
        EXPECT_EQ(text[size], 'x') << size; // nothing written past the size
    }
}

TEST_F(ErrorText, TruncationKeepsUtf8CharactersWhole)
{
    // A translated reason: "é" is two bytes, at offsets 40 and 41 of the text.
    failOpen(capture::ErrorCode::Failed, "é");
    char text[64];
    ASSERT_EQ(waveInGetErrorTextA(MMSYSERR_ERROR, text, 42), MMSYSERR_NOERROR);
    EXPECT_STREQ(text, "The recording device reported an error. ");
    ASSERT_EQ(waveInGetErrorTextA(MMSYSERR_ERROR, text, 43), MMSYSERR_NOERROR);
    EXPECT_STREQ(text, "The recording device reported an error. é");
}

TEST_F(ErrorText, RefusesNoBuffer)
{
    char text[4] = "abc";
    EXPECT_EQ(waveInGetErrorTextA(MMSYSERR_ERROR, nullptr, 10), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInGetErrorTextA(MMSYSERR_ERROR, text, 0), MMSYSERR_INVALPARAM);
    EXPECT_STREQ(text, "abc");
}

} // namespace
