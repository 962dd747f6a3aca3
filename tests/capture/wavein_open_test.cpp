/*
 * Checks opening and closing of recording devices: which arguments are refused, what handles look
 * like, and how a source's failures reach the caller as codes and error text. A scripted source
 * counts its opens and closes, so the tests can tell a refusal made before the source was asked
 * from a failure of the source itself. Output variables are filled with marker values first, which
 * shows whether a failed call wrote to them.
 */
#include "scripteddevice.h"

#include <functional>
#include <string>

namespace {

// Error text can carry the reason of the latest failure, so ask for it right after the call under
// test, before another call fails.
std::string errorText(MMRESULT code)
{
    char text[256];
    waveInGetErrorTextA(code, text, sizeof text);
    return text;
}

// Differs from 0, so a handle left alone can be told from one set to zero.
constexpr HWAVEIN kSentinel = 0xABCD;

// Arguments that would open the device as they stand. A case changes what it is about and leaves
// the rest valid, so the refusal can be traced to that change.
struct OpenArgs {
    bool nullHandle = false;
    bool nullFormat = false;
    std::uint32_t deviceId = WAVE_MAPPER;
    std::uintptr_t callback = 0;
    std::uint32_t flags = CALLBACK_NULL;
    WAVEFORMATEX format = capture::captureFormat();
};

struct RefusedOpen {
    const char* what;
    std::function<void(OpenArgs&)> change;
    MMRESULT expected;
};

using WaveInOpen = ScriptedDevice;

TEST_F(WaveInOpen, RefusesBadArgumentsWithoutTouchingTheHandleOrTheSource)
{
    // Stereo, 48 kHz and 8-bit come with block align and byte rate recalculated, so the format
    // itself is refused and not a mismatch between its fields. The last two cases break one
    // derived field alone.
    const RefusedOpen cases[] = {
        {"null handle pointer", [](OpenArgs& a) { a.nullHandle = true; }, MMSYSERR_INVALPARAM},
        {"null format", [](OpenArgs& a) { a.nullFormat = true; }, MMSYSERR_INVALPARAM},
        {"device 1", [](OpenArgs& a) { a.deviceId = 1; }, MMSYSERR_BADDEVICEID},
        {"callback function",
         [](OpenArgs& a) {
             a.callback = 0x1234;
             a.flags = 0x30000;
         },
         MMSYSERR_INVALPARAM},
        {"callback address only", [](OpenArgs& a) { a.callback = 0x1234; }, MMSYSERR_INVALPARAM},
        {"callback flags only", [](OpenArgs& a) { a.flags = 0x50000; }, MMSYSERR_INVALPARAM},
        {"not PCM", [](OpenArgs& a) { a.format.wFormatTag = 3; }, WAVERR_BADFORMAT},
        {"stereo",
         [](OpenArgs& a) {
             // 2 channels of 2 bytes make 4 bytes a block, and 44,100 x 4 = 176,400 bytes a
             // second.
             a.format.nChannels = 2;
             a.format.nBlockAlign = 4;
             a.format.nAvgBytesPerSec = 176400;
         },
         WAVERR_BADFORMAT},
        {"48 kHz",
         [](OpenArgs& a) {
             a.format.nSamplesPerSec = 48000;
             a.format.nAvgBytesPerSec = 96000;
         },
         WAVERR_BADFORMAT},
        {"8-bit",
         [](OpenArgs& a) {
             a.format.wBitsPerSample = 8;
             a.format.nBlockAlign = 1;
             a.format.nAvgBytesPerSec = 44100;
         },
         WAVERR_BADFORMAT},
        {"block align 4", [](OpenArgs& a) { a.format.nBlockAlign = 4; }, WAVERR_BADFORMAT},
        {"88,201 bytes/s", [](OpenArgs& a) { a.format.nAvgBytesPerSec = 88201; }, WAVERR_BADFORMAT},
    };
    for (const RefusedOpen& c : cases) {
        SCOPED_TRACE(c.what);
        // Built afresh for each case, so that changes do not add up.
        OpenArgs args;
        c.change(args);
        HWAVEIN handle = kSentinel;
        EXPECT_EQ(waveInOpen(args.nullHandle ? nullptr : &handle, args.deviceId,
                             args.nullFormat ? nullptr : &args.format, args.callback, 0,
                             args.flags),
                  c.expected);
        EXPECT_EQ(handle, kSentinel);
    }
    // No case got as far as opening the source.
    EXPECT_EQ(script->opens, 0);
}

TEST_F(WaveInOpen, HandlesAreNonZeroAndNeverReused)
{
    const WAVEFORMATEX format = capture::captureFormat();
    HWAVEIN first = 0, second = 0, third = 0;
    ASSERT_EQ(waveInOpen(&first, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInClose(first), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInOpen(&second, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Opened while the second is still open: device 0 and WAVE_MAPPER both work, and two handles
    // may be live at once.
    ASSERT_EQ(waveInOpen(&third, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(third, 0u);
    EXPECT_NE(second, first);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(waveInClose(second), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(third), MMSYSERR_NOERROR);
    EXPECT_EQ(script->opens, 3);
    EXPECT_EQ(script->closes, 3);
}

// Handle 0 and a closed handle reach no device, not even another one that is open.
TEST_F(WaveInOpen, CallsOnAHandleThatIsNotOpenFailAndDoNothing)
{
    ASSERT_NO_FATAL_FAILURE(record(100));
    // Kept because record() below opens again and puts the new handle in hwi.
    const HWAVEIN closed = hwi;
    ASSERT_EQ(waveInClose(closed), MMSYSERR_NOERROR);
    ASSERT_NO_FATAL_FAILURE(record(100));
    push(10);
    ASSERT_EQ(script->closes, 1);

    for (const HWAVEIN bad : {HWAVEIN(0), closed}) {
        SCOPED_TRACE(bad);
        WAVEHDR other{};
        MMTIME time{};
        // A marker, so that a write to the structure by a failing call would show.
        time.u.cb = 12345;
        EXPECT_EQ(waveInReset(bad), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveInClose(bad), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveInPrepareHeader(bad, &other, 32), MMSYSERR_INVALHANDLE);
        // Passes the header that the open device has queued. The handle is checked first, so the
        // answer is MMSYSERR_INVALHANDLE and not WAVERR_STILLPLAYING.
        EXPECT_EQ(waveInAddBuffer(bad, &hdr, 32), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveInStart(bad), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveInGetPosition(bad, &time, 18), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(other.dwFlags, 0u);
        EXPECT_EQ(time.u.cb, 12345u);
    }
    EXPECT_EQ(script->closes, 1);
    EXPECT_TRUE(script->started);
    EXPECT_EQ(readFlags(hdr), WHDR_PREPARED | WHDR_INQUEUE);
    push(5);
    // The 10 samples from before the bad calls and 5 after them, at 2 bytes each: recording was
    // not disturbed.
    EXPECT_EQ(position(), 30u);
}

TEST_F(WaveInOpen, FailedSourceOpenReturnsItsCodeAndItsReasonReachesTheText)
{
    script->openResult = capture::Error{capture::ErrorCode::NoDevice, "Scripted: no input"};
    hwi = kSentinel;
    EXPECT_EQ(open(), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(hwi, kSentinel);
    EXPECT_EQ(script->opens, 1);
    // A source that failed to open is not closed.
    EXPECT_EQ(script->closes, 0);
    EXPECT_EQ(script->sink, nullptr);
    EXPECT_EQ(errorText(MMSYSERR_BADDEVICEID),
              "No recording device is available. Scripted: no input");
    // The reason belongs to that code only, and to that failure only.
    EXPECT_EQ(errorText(MMSYSERR_ERROR), "The recording device reported an error.");
    const WAVEFORMATEX format = capture::captureFormat();
    // Device 5 is refused before the source is asked. It gives the same code as the failure above,
    // so the text would show a reason left over from it.
    EXPECT_EQ(waveInOpen(&hwi, 5, &format, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(errorText(MMSYSERR_BADDEVICEID), "No recording device is available.");
    // Neither open wrote to hwi, which still holds the marker and names no open device.
    hwi = 0;
}

TEST_F(WaveInOpen, LeaveHandleZeroSucceedsWithHandleZeroAndKeepsNothingOpen)
{
    withholdHandles();
    hwi = kSentinel;
    EXPECT_EQ(open(), MMSYSERR_NOERROR);
    EXPECT_EQ(hwi, 0u);
    EXPECT_EQ(script->opens, 1);
    // With no handle to give out, the device closes the source again, since a caller could not
    // close handle 0.
    EXPECT_EQ(script->closes, 1);
    EXPECT_EQ(script->sink, nullptr);
}

TEST_F(WaveInOpen, FailedStartReturnsErrorWithTheSourcesReasonAndRecordsNothing)
{
    script->startResult = capture::Error{capture::ErrorCode::Failed, "Scripted: start refused"};
    // Opening succeeds; the scripted error appears only at waveInStart.
    ASSERT_EQ(open(), MMSYSERR_NOERROR);
    ASSERT_NO_FATAL_FAILURE(queue(100));
    EXPECT_EQ(waveInStart(hwi), MMSYSERR_ERROR);
    EXPECT_EQ(errorText(MMSYSERR_ERROR),
              "The recording device reported an error. Scripted: start refused");

    // A source that delivers anyway is not listened to.
    const std::int16_t block[4] = {1, 2, 3, 4};
    // The sink is still set after the failed start, so the device has to drop these samples
    // itself.
    script->sink->deliver(block, 4);
    EXPECT_EQ(position(), 0u);
    EXPECT_EQ(samples[0], kUntouched);

    script->startResult = capture::Error{capture::ErrorCode::Failed, ""};
    // Starting may be tried again after a failure, and the text then follows the newer one.
    EXPECT_EQ(waveInStart(hwi), MMSYSERR_ERROR);
    EXPECT_EQ(errorText(MMSYSERR_ERROR),
              "The recording device reported an error. The capture source did not start.");
}

} // namespace
