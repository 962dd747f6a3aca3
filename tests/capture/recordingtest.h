#pragma once

#include "capture/core/source.h"
#include "capture/wavein/captureformat.h"
#include "capture/wavein/wavein.h"
#include "testwavein.h"

#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

// The wave-input service on WAVE_MAPPER, recording from the sources of a factory the test
// chooses, into one capture buffer.
class RecordingTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (hwi)
            waveInClose(hwi);
    }

    // A service on the factory, installed in place of the one before.
    MMRESULT open(capture::SourceFactory factory)
    {
        waveIn.reset();
        waveIn.emplace(std::move(factory));
        const WAVEFORMATEX format = capture::captureFormat();
        return waveInOpen(&hwi, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    }

    // Opens, queues a buffer of `samples` samples and starts.
    void record(capture::SourceFactory factory, std::uint32_t samples)
    {
        const MMRESULT opened = open(std::move(factory));
        ASSERT_EQ(opened, MMSYSERR_NOERROR) << errorText(opened);
        ASSERT_NO_FATAL_FAILURE(queue(samples));
        ASSERT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
    }

    void queue(std::uint32_t samples)
    {
        buffer.assign(samples, -7777);
        hdr = WAVEHDR{};
        hdr.lpData = reinterpret_cast<char*>(buffer.data());
        hdr.dwBufferLength = samples * 2;
        ASSERT_EQ(waveInPrepareHeader(hwi, &hdr, 32), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(hwi, &hdr, 32), MMSYSERR_NOERROR);
    }

    std::uint32_t position()
    {
        MMTIME time{};
        time.wType = TIME_BYTES;
        EXPECT_EQ(waveInGetPosition(hwi, &time, 18), MMSYSERR_NOERROR);
        return time.u.cb;
    }

    // The samples in the buffer so far.
    std::vector<std::int16_t> recorded()
    {
        const std::uint32_t bytes =
            std::atomic_ref<std::uint32_t>(hdr.dwBytesRecorded).load(std::memory_order_acquire);
        std::vector<std::int16_t> out(bytes / 2);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = readSample(buffer[i]);
        return out;
    }

    static std::string errorText(MMRESULT code)
    {
        char text[512];
        waveInGetErrorTextA(code, text, sizeof text);
        return text;
    }

    std::optional<capture::TestWaveIn> waveIn;
    HWAVEIN hwi = 0;
    WAVEHDR hdr{};
    std::vector<std::int16_t> buffer;
};
