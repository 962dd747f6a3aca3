/*
 * Checks how an open recording device fills a queued WAVEHDR and what it reports through the
 * header's flags, its recorded count and waveInGetPosition. The tests deliver samples through a
 * scripted source, then compare the header, the sample array and the position. The position counts
 * bytes accepted since the open and carries on through resets and hand-backs, while the header's
 * count starts again when the buffer is queued again. Samples land only while a buffer is
 * prepared, queued and not yet full, and the device is started.
 */
#include "scripteddevice.h"
#include "testwavein.h"

namespace {

using WaveInBuffer = ScriptedDevice;

TEST_F(WaveInBuffer, CountsTheBytesWrittenSinceTheOpenAcrossHandBacks)
{
    ASSERT_NO_FATAL_FAILURE(record(100)); // 50 samples
    // Delivers the values 1 to 30. At 2 bytes each they take 60 of the 100 bytes, so the buffer
    // stays queued.
    push(30, 1);
    EXPECT_EQ(position(), 60u);
    EXPECT_EQ(recorded(), 60u);
    EXPECT_EQ(readFlags(hdr), WHDR_PREPARED | WHDR_INQUEUE);

    // Fills the last 20 samples; the other 10 of the block are dropped.
    push(30, 31);
    EXPECT_EQ(readFlags(hdr), WHDR_DONE | WHDR_PREPARED);
    EXPECT_EQ(position(), 100u);
    EXPECT_EQ(recorded(), 100u);
    // The 20th sample of the second block, 31 + 19 = 50: the block loses its end, not its
    // beginning.
    EXPECT_EQ(samples[49], 50);

    // Full and not handed back: dropped, not counted.
    push(7, 1000);
    EXPECT_EQ(position(), 100u);
    EXPECT_EQ(samples[0], 1);

    ASSERT_NO_FATAL_FAILURE(handBack());
    EXPECT_EQ(readFlags(hdr), WHDR_PREPARED | WHDR_INQUEUE);
    // Queueing again clears the header's count but leaves the old samples in memory.
    EXPECT_EQ(recorded(), 0u);
    push(5, 2000);
    EXPECT_EQ(samples[0], 2000);
    EXPECT_EQ(samples[4], 2004);
    EXPECT_EQ(samples[5], 6); // the previous fill, not yet overwritten
    EXPECT_EQ(position(), 110u);
    // 110 % 100 = 10, the bytes of the current fill, so the remainder gives the write offset.
    EXPECT_EQ(position() % hdr.dwBufferLength, recorded());
}

// The source keeps its sink while stopped; the device itself must refuse what it delivers.
TEST_F(WaveInBuffer, DropsSamplesBeforeStartAndAfterReset)
{
    const std::int16_t block[3] = {11, 12, 13};
    ASSERT_EQ(open(), MMSYSERR_NOERROR);
    ASSERT_NO_FATAL_FAILURE(queue(100));
    // Queued but not started: the device stores nothing until waveInStart.
    script->sink->deliver(block, 3);
    EXPECT_EQ(position(), 0u);
    EXPECT_EQ(samples[0], kUntouched);

    ASSERT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
    script->sink->deliver(block, 3);
    EXPECT_EQ(position(), 6u);

    ASSERT_EQ(waveInReset(hwi), MMSYSERR_NOERROR);
    EXPECT_FALSE(script->started);
    // Reset completes a part-filled buffer, which comes back done with the 6 bytes it holds.
    EXPECT_EQ(readFlags(hdr), WHDR_DONE | WHDR_PREPARED);
    EXPECT_EQ(recorded(), 6u);
    script->sink->deliver(block, 3);
    EXPECT_EQ(position(), 6u);
    EXPECT_EQ(samples[3], kUntouched);

    // Queued and started again, the count goes on from the open.
    ASSERT_NO_FATAL_FAILURE(handBack());
    ASSERT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
    script->sink->deliver(block, 3);
    EXPECT_EQ(position(), 12u);
    EXPECT_EQ(samples[0], 11);
}

TEST_F(WaveInBuffer, OddLengthKeepsPositionModuloLengthAtTheWriteOffset)
{
    constexpr std::uint32_t kLength = 88201; // 1.00001 s: 44,100 samples and one spare byte
    ASSERT_NO_FATAL_FAILURE(record(kLength));
    for (std::uint32_t fill = 1; fill <= 3; ++fill) {
        SCOPED_TRACE(fill);
        // 45 blocks of 1000 samples: the last one overruns the buffer.
        for (int block = 0; block < 45; ++block) {
            ASSERT_EQ(readFlags(hdr), WHDR_PREPARED | WHDR_INQUEUE) << "block " << block;
            push(1000, 1);
            // Once full, the next write goes to the start again.
            const std::uint32_t offset = readFlags(hdr) & WHDR_INQUEUE ? recorded() : 0;
            // After 44 blocks of the second fill the position is 88,201 + 88,000 = 176,201, and
            // modulo 88,201 that is 88,000, the recorded count.
            ASSERT_EQ(position() % kLength, offset) << "block " << block;
        }
        EXPECT_EQ(readFlags(hdr), WHDR_DONE | WHDR_PREPARED);
        EXPECT_EQ(recorded(), 88200u);
        // A full buffer adds its whole length to the position, spare byte included, though
        // recorded() leaves that byte out. Otherwise the remainder would drift from the write
        // offset by a byte per fill.
        EXPECT_EQ(position(), fill * kLength);
        EXPECT_EQ(samples[44099], 100);        // the 100th sample of the 45th block
        EXPECT_EQ(samples[44100], kUntouched); // the spare byte's half-sample
        ASSERT_NO_FATAL_FAILURE(handBack());
    }
    push(3, 1);
    EXPECT_EQ(position() % kLength, 6u);
}

TEST_F(WaveInBuffer, RefusesHeadersItCannotQueue)
{
    ASSERT_EQ(open(), MMSYSERR_NOERROR);
    std::int16_t data[8] = {};
    WAVEHDR fresh{};
    fresh.lpData = reinterpret_cast<char*>(data);
    fresh.dwBufferLength = sizeof data;
    EXPECT_EQ(waveInAddBuffer(hwi, &fresh, 32), WAVERR_UNPREPARED);
    EXPECT_EQ(waveInPrepareHeader(hwi, nullptr, 32), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInAddBuffer(hwi, nullptr, 32), MMSYSERR_INVALPARAM);

    // Copies with one defect each: data off the 2-byte sample alignment, no length, no data.
    WAVEHDR misaligned = fresh;
    misaligned.lpData += 1;
    WAVEHDR empty = fresh;
    empty.dwBufferLength = 0;
    WAVEHDR noData = fresh;
    noData.lpData = nullptr;
    for (WAVEHDR* bad : {&misaligned, &empty, &noData}) {
        // Preparing accepts these headers; queueing refuses them and leaves the flags without
        // WHDR_INQUEUE.
        ASSERT_EQ(waveInPrepareHeader(hwi, bad, 32), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInAddBuffer(hwi, bad, 32), MMSYSERR_INVALPARAM);
        EXPECT_EQ(bad->dwFlags, WHDR_PREPARED);
    }

    ASSERT_NO_FATAL_FAILURE(queue(100));
    EXPECT_EQ(waveInAddBuffer(hwi, &hdr, 32), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInPrepareHeader(hwi, &hdr, 32), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveInPrepareHeader(hwi, &fresh, 32), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInAddBuffer(hwi, &fresh, 32), WAVERR_STILLPLAYING); // one at a time
    EXPECT_EQ(fresh.dwFlags, WHDR_PREPARED);
    EXPECT_EQ(readFlags(hdr), WHDR_PREPARED | WHDR_INQUEUE);
}

TEST_F(WaveInBuffer, CloseWithABufferQueuedHandsItBack)
{
    ASSERT_NO_FATAL_FAILURE(record(100));
    push(4);
    // Closing succeeds with a buffer still queued and completes it with what it holds, 4 samples
    // or 8 bytes.
    ASSERT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
    EXPECT_EQ(readFlags(hdr), WHDR_DONE | WHDR_PREPARED);
    EXPECT_EQ(recorded(), 8u);
    EXPECT_EQ(script->closes, 1);
    EXPECT_EQ(script->sink, nullptr);
    EXPECT_EQ(waveInReset(hwi), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveInBuffer, PositionWrapsAt2To32)
{
    ASSERT_NO_FATAL_FAILURE(record(100));
    // Starts 10 bytes below 2^32. Three samples leave it 4 below, and the next 6 bytes pass zero
    // and end at 2.
    ASSERT_EQ(capture::presetPositionForTest(hwi, 0xFFFFFFF6u), MMSYSERR_NOERROR);
    push(3);
    EXPECT_EQ(position(), 0xFFFFFFFCu);
    push(3);
    EXPECT_EQ(position(), 2u);
}

TEST_F(WaveInBuffer, GetPositionAnswersInBytesWhateverKindIsAsked)
{
    ASSERT_NO_FATAL_FAILURE(record(100));
    push(5);
    MMTIME time{};
    time.wType = 1; // milliseconds
    ASSERT_EQ(waveInGetPosition(hwi, &time, 8), MMSYSERR_NOERROR);
    // wType is rewritten to the kind actually returned, so a caller has to read it before using
    // the union.
    EXPECT_EQ(time.wType, TIME_BYTES);
    EXPECT_EQ(time.u.cb, 10u);

    time = MMTIME{};
    // One byte less than the size accepted above is refused, with the structure left unwritten.
    EXPECT_EQ(waveInGetPosition(hwi, &time, 7), MMSYSERR_INVALPARAM);
    EXPECT_EQ(time.u.cb, 0u);
    EXPECT_EQ(waveInGetPosition(hwi, nullptr, 18), MMSYSERR_INVALPARAM);
}

} // namespace
