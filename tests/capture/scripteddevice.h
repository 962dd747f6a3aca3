#pragma once

#include "capture/wavein/captureformat.h"
#include "capture/wavein/wavein.h"
#include "testwavein.h"

#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

// A wave-input device on a scripted source, with one capture buffer. Samples the device
// never wrote read kUntouched.
class ScriptedDevice : public ::testing::Test {
protected:
    static constexpr std::int16_t kUntouched = -7777;

    void TearDown() override { waveInClose(hwi); }

    // From here on, every open succeeds without a handle.
    void withholdHandles()
    {
        waveIn.reset();
        waveIn.emplace(capture::ScriptedWaveIn::Handles::Withheld);
        script = waveIn->script;
    }

    MMRESULT open()
    {
        const WAVEFORMATEX format = capture::captureFormat();
        return waveInOpen(&hwi, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    }

    // Points the header at a fresh buffer of `bytes` bytes, prepares and queues it.
    void queue(std::uint32_t bytes)
    {
        samples.assign((bytes + 1) / 2, kUntouched);
        hdr = WAVEHDR{};
        hdr.lpData = reinterpret_cast<char*>(samples.data());
        hdr.dwBufferLength = bytes;
        ASSERT_EQ(waveInPrepareHeader(hwi, &hdr, 32), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(hwi, &hdr, 32), MMSYSERR_NOERROR);
    }

    // Opens, queues a buffer of `bytes` bytes and starts.
    void record(std::uint32_t bytes)
    {
        ASSERT_EQ(open(), MMSYSERR_NOERROR);
        ASSERT_NE(hwi, 0u);
        ASSERT_NO_FATAL_FAILURE(queue(bytes));
        ASSERT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
    }

    // Hands the full buffer back, as the monitor does.
    void handBack() { ASSERT_EQ(waveInAddBuffer(hwi, &hdr, 32), MMSYSERR_NOERROR); }

    std::uint32_t position()
    {
        MMTIME time{};
        time.wType = TIME_BYTES;
        EXPECT_EQ(waveInGetPosition(hwi, &time, 18), MMSYSERR_NOERROR);
        return time.u.cb;
    }

    std::uint32_t recorded()
    {
        return std::atomic_ref<std::uint32_t>(hdr.dwBytesRecorded).load(std::memory_order_acquire);
    }

    // Pushes count samples first, first + 1, ... through the scripted source.
    void push(std::size_t count, std::int16_t first = 1)
    {
        std::vector<std::int16_t> block(count);
        std::iota(block.begin(), block.end(), first);
        script->push(block);
    }

    std::optional<capture::ScriptedWaveIn> waveIn{std::in_place};
    std::shared_ptr<capture::ScriptedSource::Script> script = waveIn->script;
    HWAVEIN hwi = 0;
    WAVEHDR hdr{};
    std::vector<std::int16_t> samples;
};
