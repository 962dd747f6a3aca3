#include "scripteddevice.h"

#include <chrono>
#include <thread>

namespace {

using WaveInThreaded = ScriptedDevice;

constexpr std::int16_t kPeriod = 30000;

// Within one fill the device writes a contiguous run of what was pushed, and the pusher
// pushes a counter, so neighbours differ by one (modulo kPeriod). A sample read before it
// was published, or written at the wrong offset, breaks the run.
bool isRun(std::vector<std::int16_t>& samples, std::uint32_t count)
{
    for (std::uint32_t i = 1; i < count; ++i)
        if (readSample(samples[i]) != (readSample(samples[i - 1]) + 1) % kPeriod)
            return false;
    return true;
}

// A source thread delivers while the window thread polls, reads and hands back.
TEST_F(WaveInThreaded, WindowThreadReadsWhatTheSourceThreadPublished)
{
    constexpr std::uint32_t kLength = 8820; // 0.1 s
    constexpr int kFills = 20;
    ASSERT_NO_FATAL_FAILURE(record(kLength));

    // Stopped and joined when the test leaves this scope, failed or not.
    std::jthread source([&](std::stop_token stop) {
        std::vector<std::int16_t> block(256);
        std::int16_t next = 0;
        while (!stop.stop_requested()) {
            for (std::int16_t& s : block) {
                s = next;
                next = std::int16_t((next + 1) % kPeriod);
            }
            script->push(block);
            std::this_thread::yield();
        }
    });

    int fills = 0;
    std::uint32_t last = 0;
    // Not a speed goal: only keeps a device that never fills from hanging the suite.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fills < kFills) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "only " << fills << " fills";
        const std::uint32_t now = position();
        ASSERT_GE(now, last);
        last = now;
        const std::uint32_t written = recorded() / 2;
        ASSERT_TRUE(isRun(samples, written)) << "fill " << fills << ", " << written << " samples";
        if (readFlags(hdr) == (WHDR_DONE | WHDR_PREPARED)) {
            ASSERT_EQ(recorded(), kLength);
            ASSERT_TRUE(isRun(samples, kLength / 2));
            ++fills;
            ASSERT_EQ(position(), fills * kLength);
            ASSERT_NO_FATAL_FAILURE(handBack());
        }
    }
    source.request_stop();
    source.join();

    EXPECT_EQ(position(), kFills * kLength + recorded());
    ASSERT_EQ(waveInReset(hwi), MMSYSERR_NOERROR);
    EXPECT_EQ(readFlags(hdr), WHDR_DONE | WHDR_PREPARED);
}

} // namespace
