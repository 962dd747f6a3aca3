// Records through PortAudio from the monitor of a PulseAudio null sink. Run by
// real_device_test.sh, which starts a private server whose default sink is "hmtest" and
// whose default source is that sink's monitor.

#include "capture/inputs/inputs.h"
#include "capture/playback/toneplayer.h"
#include "capture/sources/portaudiosource.h"
#include "capture/wavein/captureformat.h"
#include "capture/wavein/wavein.h"
#include "testwavein.h"
#include "wavfile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <portaudio.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A child process, killed and reaped when it goes out of scope.
class Child {
public:
    explicit Child(std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid = -1;
    }
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

private:
    pid_t pid = -1;
};

struct ToneShape {
    int peak = 0;      // largest magnitude
    double period = 0; // median samples between successive rising zero crossings
};

// The median rather than the mean: a block the loaded sound server drops within the tone
// lengthens one interval, not the pitch.
ToneShape shapeOf(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to)
{
    ToneShape shape;
    std::vector<double> intervals;
    std::size_t previous = 0;
    bool crossed = false;
    for (std::size_t i = from; i < to; ++i) {
        shape.peak = std::max(shape.peak, std::abs(int(s[i])));
        if (i > from && s[i - 1] < 0 && s[i] >= 0) {
            if (crossed)
                intervals.push_back(double(i - previous));
            previous = i;
            crossed = true;
        }
    }
    if (!intervals.empty()) {
        std::nth_element(intervals.begin(), intervals.begin() + long(intervals.size() / 2),
                         intervals.end());
        shape.period = intervals[intervals.size() / 2];
    }
    return shape;
}

// The default input device, opened and recording into one buffer.
class RealDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        openOn([] { return capture::makePortAudioSource(); });
    }

    // Opens a device on a service with this factory.
    void openOn(capture::SourceFactory factory)
    {
        waveIn.reset();
        waveIn.emplace(std::move(factory));
        const WAVEFORMATEX format = capture::captureFormat();
        const MMRESULT rc = waveInOpen(&hwi, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
        char text[256];
        waveInGetErrorTextA(rc, text, sizeof text);
        ASSERT_EQ(rc, MMSYSERR_NOERROR) << text;
        ASSERT_NE(hwi, 0u);
    }
    void TearDown() override { waveInClose(hwi); }

    void record(std::uint32_t bytes)
    {
        samples.assign(bytes / 2, 0);
        hdr.lpData = reinterpret_cast<char*>(samples.data());
        hdr.dwBufferLength = bytes;
        ASSERT_EQ(waveInPrepareHeader(hwi, &hdr, 32), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(hwi, &hdr, 32), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
    }

    std::uint32_t position()
    {
        MMTIME time{};
        time.wType = TIME_BYTES;
        EXPECT_EQ(waveInGetPosition(hwi, &time, 18), MMSYSERR_NOERROR);
        return time.u.cb;
    }

    // Polls every 50 ms, as the monitor does, until the first bytes arrive.
    bool waitForData()
    {
        for (auto end = Clock::now() + 3s; Clock::now() < end; std::this_thread::sleep_for(50ms))
            if (position() > 0)
                return true;
        return false;
    }

    void stop()
    {
        ASSERT_EQ(waveInReset(hwi), MMSYSERR_NOERROR);
        EXPECT_EQ(readFlags(hdr), WHDR_DONE | WHDR_PREPARED);
        EXPECT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
        hwi = 0;
    }

    std::optional<capture::TestWaveIn> waveIn;
    HWAVEIN hwi = 0;
    WAVEHDR hdr{};
    std::vector<std::int16_t> samples;
};

TEST_F(RealDevice, RecordsAPlayedToneAt88200BytesPerSecond)
{
    const auto wav = std::filesystem::temp_directory_path() / "hm-1khz.wav";
    ASSERT_TRUE(writeWav(wav, sineTone(1000, 6, 16000)));
    Child player({"paplay", "--device=hmtest", wav.string()});
    ASSERT_TRUE(player.running());

    ASSERT_NO_FATAL_FAILURE(record(4 * capture::kBytesPerSecond));
    ASSERT_TRUE(waitForData()) << "no bytes within 3 s";
    std::this_thread::sleep_for(200ms); // past the stream's start-up
    const std::uint32_t p0 = position();
    const auto t0 = Clock::now();
    std::uint32_t last = p0;
    while (Clock::now() - t0 < 2s) {
        std::this_thread::sleep_for(50ms);
        const std::uint32_t p = position();
        ASSERT_GE(p, last);
        last = p;
    }
    const std::uint32_t p1 = position();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double rate = double(p1 - p0) / seconds;
    EXPECT_NEAR(rate, 88200, 88200 * 0.15);

    // The latest half second holds the tone: 1 kHz is 44.1 samples a period.
    ASSERT_NO_FATAL_FAILURE(stop());
    const std::size_t written = hdr.dwBytesRecorded / 2;
    ASSERT_GE(written, 22050u);
    const ToneShape shape = shapeOf(samples, written - 22050, written);
    EXPECT_GT(shape.peak, 8000);
    EXPECT_NEAR(shape.period, 44.1, 2.0); // an underrun on a loaded machine may drop a crossing

    // Opened, stopped and closed on threads of their own, the stream's session ends with its
    // close: a closed device leaves PortAudio ended, so the next open sees the devices anew.
    EXPECT_EQ(Pa_GetDeviceCount(), paNotInitialized);
}

TEST_F(RealDevice, TonePlayerBeepsOnceFor40MsAt880Hz)
{
    ASSERT_NO_FATAL_FAILURE(record(2 * capture::kBytesPerSecond));
    ASSERT_TRUE(waitForData()) << "no bytes within 3 s";
    std::this_thread::sleep_for(200ms);
    capture::TonePlayer player;
    ASSERT_TRUE(player.play());
    std::this_thread::sleep_for(700ms);
    ASSERT_NO_FATAL_FAILURE(stop());

    const std::size_t written = hdr.dwBytesRecorded / 2;
    std::size_t first = written, last = 0;
    for (std::size_t i = 0; i < written; ++i)
        if (std::abs(int(samples[i])) > 2000) {
            first = std::min(first, i);
            last = i;
        }
    ASSERT_LT(first, written) << "no beep recorded";
    const double ms = double(last - first) * 1000.0 / 44100.0;
    EXPECT_GT(ms, 30);
    EXPECT_LT(ms, 45);
    const ToneShape shape = shapeOf(samples, first, last + 1);
    EXPECT_NEAR(shape.period, 44100.0 / 880.0, 3.0);
}

// How late a thread of this process wakes from a 1 ms sleep, at most, while it runs: a
// machine so busy that it wakes threads many ms late runs the beep's callback late too, and
// the sound server then plays a gap of silence into the tone (an underrun), which clicks.
class WakeUpProbe {
public:
    WakeUpProbe()
        : thread([this] {
              while (!done.load(std::memory_order_relaxed)) {
                  const auto before = Clock::now();
                  std::this_thread::sleep_for(1ms);
                  const auto late = Clock::now() - before - 1ms;
                  if (late > latest)
                      latest = std::chrono::duration_cast<std::chrono::microseconds>(late);
              }
          })
    {
    }
    ~WakeUpProbe() { stop(); }
    WakeUpProbe(const WakeUpProbe&) = delete;
    WakeUpProbe& operator=(const WakeUpProbe&) = delete;
    // The latest wake-up seen; the probe ends.
    std::chrono::microseconds stop()
    {
        done.store(true, std::memory_order_relaxed);
        if (thread.joinable())
            thread.join();
        return latest;
    }

private:
    std::atomic<bool> done{false};
    std::chrono::microseconds latest{0}; // the probe's thread's until it is joined
    std::thread thread;
};

// The stream ends after each tone and starts again for the next: every beep sounds whole
// (no part of it lost as a stream starts or ends), however long the pause before it, and
// nothing clicks: no step between two samples is steeper than the tone's own (2,054 at
// 880 Hz and half of full scale). On a machine too busy to run the beep's stream in time
// (the player saw an output underflow, or a thread here woke more than 5 ms late: the
// stream holds about 9 ms) the sound server may play gaps into a tone, which no player can
// prevent: there each beep is still checked to sound, once, at its pitch.
TEST_F(RealDevice, TonePlayerBeepsWholeAgainAfterTheStreamEnded)
{
    ASSERT_NO_FATAL_FAILURE(record(3 * capture::kBytesPerSecond));
    ASSERT_TRUE(waitForData()) << "no bytes within 3 s";
    std::this_thread::sleep_for(200ms);
    capture::TonePlayer player;
    WakeUpProbe probe;
    for (const auto pause : {400ms, 900ms, 300ms}) {
        ASSERT_TRUE(player.play());
        std::this_thread::sleep_for(pause);
    }
    const std::chrono::microseconds latestWakeUp = probe.stop();
    ASSERT_NO_FATAL_FAILURE(stop());
    const std::uint32_t underflows = player.underflows();
    const bool starved = underflows > 0 || latestWakeUp > 5ms;

    // Runs of loud samples with less than 10 ms between them are one tone; on a starved
    // machine, with less than 100 ms (the gaps an underrun leaves), one beep.
    const std::size_t written = hdr.dwBytesRecorded / 2;
    const std::size_t apart = starved ? 4410 : 441;
    std::vector<std::pair<std::size_t, std::size_t>> tones; // first and last loud sample
    for (std::size_t i = 0; i < written; ++i) {
        if (std::abs(int(samples[i])) <= 2000)
            continue;
        if (tones.empty() || i - tones.back().second > apart)
            tones.push_back({i, i});
        tones.back().second = i;
    }
    ASSERT_EQ(tones.size(), 3u);
    int steepest = 0;
    for (std::size_t i = 1; i < written; ++i)
        steepest = std::max(steepest, std::abs(int(samples[i]) - int(samples[i - 1])));
    if (starved) {
        std::printf("starved machine (%u output underflows, a wake-up %lld us late): steepest "
                    "step %d not checked, only that each beep sounds at its pitch\n",
                    unsigned(underflows), static_cast<long long>(latestWakeUp.count()), steepest);
        for (const auto& [first, last] : tones) {
            EXPECT_GT(double(last - first) * 1000.0 / 44100.0, 35);
            EXPECT_NEAR(shapeOf(samples, first, last + 1).period, 44100.0 / 880.0, 3.0);
        }
        return;
    }
    for (const auto& [first, last] : tones) {
        const double ms = double(last - first) * 1000.0 / 44100.0;
        EXPECT_GT(ms, 35); // 40 ms less the ramps' quiet ends
        EXPECT_LT(ms, 45);
    }
    EXPECT_LT(steepest, 2700);
}

// The default input once more, chosen by its number and by its name as --list-inputs
// shows them: the device source opens that device, not only the default one.
class ChosenDevice : public RealDevice {
protected:
    void SetUp() override {}

    void open(const std::string& input)
    {
        const auto wanted = capture::parseInputSpec(input);
        ASSERT_TRUE(wanted);
        ASSERT_TRUE(capture::checkInput(*wanted));
        ASSERT_NO_FATAL_FAILURE(openOn(capture::makeSourceFactory(*wanted)));
    }
};

TEST_F(ChosenDevice, RecordsAPlayedToneFromTheInputChosenByNumberAndByName)
{
    const std::vector<capture::InputInfo> inputs = capture::listInputs();
    const auto chosen = std::find_if(inputs.begin(), inputs.end(),
                                     [](const capture::InputInfo& i) { return i.isDefault; });
    ASSERT_NE(chosen, inputs.end()) << capture::formatInputList(inputs);

    const auto wav = std::filesystem::temp_directory_path() / "hm-440hz.wav";
    ASSERT_TRUE(writeWav(wav, sineTone(440, 10, 16000)));
    Child player({"paplay", "--device=hmtest", wav.string()});
    ASSERT_TRUE(player.running());

    for (const std::string& input : {std::to_string(chosen->number), chosen->name}) {
        SCOPED_TRACE(input);
        ASSERT_NO_FATAL_FAILURE(open(input));
        ASSERT_NO_FATAL_FAILURE(record(2 * capture::kBytesPerSecond));
        ASSERT_TRUE(waitForData()) << "no bytes within 3 s";
        std::this_thread::sleep_for(500ms);
        ASSERT_NO_FATAL_FAILURE(stop());
        const std::size_t written = hdr.dwBytesRecorded / 2;
        ASSERT_GE(written, 8820u);
        const ToneShape shape = shapeOf(samples, written - 8820, written);
        EXPECT_GT(shape.peak, 8000);
        EXPECT_NEAR(shape.period, 44100.0 / 440.0, 2.0);
    }
}

} // namespace

// The audio server goes away while the device records: the device says so within a few
// seconds (the stream reports the loss, or no sound comes for 5 s), and stopping and
// closing it neither hangs nor crashes. Runs last in its own ctest entry, which kills the
// private server (HM_PULSE_PID).
// The audio server frozen (SIGSTOP) while recording: the stream goes silent, which is
// reported after 5 s, and PortAudio's stop then waits for the server for good. The reset
// comes back after its limit all the same, says why, and the device is let go.
TEST_F(RealDevice, DISABLED_ServerFrozenWhileRecordingIsLetGo)
{
    const char* pid = std::getenv("HM_PULSE_PID");
    if (!pid)
        GTEST_SKIP() << "HM_PULSE_PID is not set: run through real_device_test.sh";
    const auto server = pid_t(std::atoi(pid));
    record(88200 * 10);
    ASSERT_TRUE(waitForData());
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    // Thawed at the end, whatever happens, so that the server can be ended.
    struct Thaw {
        pid_t pid;
        ~Thaw() { ::kill(pid, SIGCONT); }
    } thaw{server};
    char text[256] = {};
    MMRESULT rc = MMSYSERR_NOERROR;
    for (auto end = Clock::now() + 20s; Clock::now() < end && rc == MMSYSERR_NOERROR;
         std::this_thread::sleep_for(50ms))
        rc = waveInCheckDevice(hwi, text, sizeof text);
    ASSERT_EQ(rc, MMSYSERR_ERROR);
    EXPECT_TRUE(std::string(text).starts_with("The recording device stopped: ")) << text;

    const auto before = Clock::now();
    const MMRESULT reset = waveInReset(hwi);
    EXPECT_EQ(readFlags(hdr), WHDR_DONE | WHDR_PREPARED);
    // The stop may yet come back in time; if not, the reason says so.
    if (reset == MMSYSERR_ERROR) {
        ASSERT_EQ(waveInCheckDevice(hwi, text, sizeof text), MMSYSERR_ERROR);
        EXPECT_NE(std::string(text).find("the recording device does not respond"),
                  std::string::npos)
            << text;
    } else {
        EXPECT_EQ(reset, MMSYSERR_NOERROR);
    }
    waveInClose(hwi);
    hwi = 0;
    EXPECT_LT(Clock::now() - before, 10s) << "stopping the frozen stream hung";
    std::printf("reset: %s\n", reset == MMSYSERR_ERROR ? "let go" : "stopped in time");
}

TEST_F(RealDevice, DISABLED_ServerKilledWhileRecordingIsReported)
{
    const char* pid = std::getenv("HM_PULSE_PID");
    if (!pid)
        GTEST_SKIP() << "HM_PULSE_PID is not set: run through real_device_test.sh";
    record(88200 * 10);
    ASSERT_TRUE(waitForData());
    char text[256] = {};
    ASSERT_EQ(waveInCheckDevice(hwi, text, sizeof text), MMSYSERR_NOERROR) << text;
    ASSERT_EQ(::kill(pid_t(std::atoi(pid)), SIGKILL), 0);
    MMRESULT rc = MMSYSERR_NOERROR;
    for (auto end = Clock::now() + 12s; Clock::now() < end && rc == MMSYSERR_NOERROR;
         std::this_thread::sleep_for(50ms))
        rc = waveInCheckDevice(hwi, text, sizeof text);
    EXPECT_EQ(rc, MMSYSERR_ERROR);
    EXPECT_TRUE(std::string(text).starts_with("The recording device stopped: ")) << text;
    const auto before = Clock::now();
    EXPECT_EQ(waveInReset(hwi), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
    hwi = 0;
    EXPECT_LT(Clock::now() - before, 5s) << "stopping the dead stream hung";
}
