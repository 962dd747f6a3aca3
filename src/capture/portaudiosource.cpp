#include "capture/portaudiosource.h"

#include "capture/paerror.h"
#include "capture/portaudiosession.h"
#include "capture/wavein.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <portaudio.h>
#include <string>

namespace capture {

namespace {

constexpr double kSampleRate = 44100;

std::string reasonOf(PaError err)
{
    return "PortAudio: " + paErrorText(err);
}

MMRESULT resultOf(PaError err)
{
    switch (err) {
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paInvalidChannelCount:
        return WAVERR_BADFORMAT;
    case paDeviceUnavailable:
        return MMSYSERR_ALLOCATED;
    case paInsufficientMemory:
        return MMSYSERR_NOMEM;
    case paUnanticipatedHostError: {
        const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
        return info && info->errorCode == -EBUSY ? MMSYSERR_ALLOCATED : MMSYSERR_ERROR;
    }
    default:
        return MMSYSERR_ERROR;
    }
}

class PortAudioSource final : public Source {
public:
    explicit PortAudioSource(std::optional<DeviceRef> chosen) : chosen(std::move(chosen)) {}
    ~PortAudioSource() override { close(); }

    OpenResult open(SampleSink& target) override
    {
        session = std::make_unique<PortAudioSession>();
        if (!session->ok()) {
            OpenResult result{MMSYSERR_NODRIVER, "PortAudio: " + session->errorText()};
            session.reset();
            return result;
        }
        PaDeviceIndex device = paNoDevice;
        if (chosen) {
            DeviceLookup found = lookUpInputDevice(*chosen);
            if (found.failure.code != MMSYSERR_NOERROR) {
                session.reset();
                return found.failure;
            }
            device = found.index;
            which = " (input " + std::to_string(found.index) + ", " + found.name + ")";
        } else {
            device = Pa_GetDefaultInputDevice();
            if (device == paNoDevice) {
                session.reset();
                return {MMSYSERR_BADDEVICEID, reasonOf(paInvalidDevice) + " (default input: none)"};
            }
        }

        PaStreamParameters input{};
        input.device = device;
        input.channelCount = 1;
        input.sampleFormat = paInt16;
        input.suggestedLatency = Pa_GetDeviceInfo(device)->defaultLowInputLatency;
        sink = &target;
        // The host picks the block size that fits the low latency: the window polls every
        // 50 ms, so blocks of a few milliseconds keep the trace close behind the signal.
        const PaError err = Pa_OpenStream(&stream, &input, nullptr, kSampleRate,
                                          paFramesPerBufferUnspecified, paNoFlag, callback, this);
        if (err != paNoError) {
            OpenResult result{resultOf(err), reasonOf(err) + which};
            stream = nullptr;
            sink = nullptr;
            session.reset();
            return result;
        }
        Pa_SetStreamFinishedCallback(stream, onFinished);
        return {};
    }

    bool start() override
    {
        finished.store(false, std::memory_order_relaxed);
        const PaError err = Pa_StartStream(stream);
        if (err != paNoError) {
            lastStartError = reasonOf(err) + which;
            return false;
        }
        seenFrames = frames.load(std::memory_order_relaxed);
        lastProgress = std::chrono::steady_clock::now();
        return true;
    }

    // A stream that stopped on its own (the audio server went away, the device was
    // unplugged) says so through PortAudio; one that just stops calling back is noticed
    // when no block has come for kSilentLimit, far longer than any block takes.
    std::string fault() override
    {
        if (!stream)
            return {};
        const PaError active = Pa_IsStreamActive(stream);
        if (active < 0)
            return reasonOf(active) + which;
        if (active == 0 || finished.load(std::memory_order_acquire))
            return "the stream ended (PortAudio)" + which;
        const std::uint64_t now = frames.load(std::memory_order_relaxed);
        const auto clock = std::chrono::steady_clock::now();
        if (now != seenFrames) {
            seenFrames = now;
            lastProgress = clock;
        } else if (clock - lastProgress > kSilentLimit) {
            return "no sound has come from it for " +
                   std::to_string(
                       std::chrono::duration_cast<std::chrono::seconds>(kSilentLimit).count()) +
                   " seconds" + which;
        }
        return {};
    }

    std::string startError() const override { return lastStartError; }

    // Pa_StopStream returns once the callback thread has ended. With blocks flowing it takes
    // about a millisecond. Pa_AbortStream would be quicker only on a stalled device, and it
    // gets there by cancelling the callback thread, which can leave a lock of the ALSA pulse
    // plugin held for good.
    void stop() override
    {
        if (stream && Pa_IsStreamStopped(stream) == 0)
            Pa_StopStream(stream);
    }

    void close() override
    {
        if (stream) {
            Pa_CloseStream(stream);
            stream = nullptr;
        }
        sink = nullptr;
        session.reset();
    }

private:
    // PortAudio's callback thread: hands the block on, nothing else.
    static int callback(const void* input, void*, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user)
    {
        auto* self = static_cast<PortAudioSource*>(user);
        if (input)
            self->sink->deliver(static_cast<const std::int16_t*>(input), frames);
        self->frames.fetch_add(frames, std::memory_order_relaxed);
        return paContinue;
    }

    // PortAudio's thread, when the stream has ended, whether stopped or failed.
    static void onFinished(void* user)
    {
        static_cast<PortAudioSource*>(user)->finished.store(true, std::memory_order_release);
    }

    std::optional<DeviceRef> chosen; // none: the default input
    std::string which;               // for a chosen input, added to PortAudio's reasons: which one
    std::unique_ptr<PortAudioSession> session; // while open
    PaStream* stream = nullptr;
    SampleSink* sink = nullptr; // written before the stream starts, read by the callback
    std::string lastStartError;
    // Written by the callback thread, read by the window's.
    std::atomic<std::uint64_t> frames{0};
    std::atomic<bool> finished{false};
    // Window thread only: when the count of frames last moved.
    std::uint64_t seenFrames = 0;
    std::chrono::steady_clock::time_point lastProgress;
    static constexpr std::chrono::seconds kSilentLimit{5};
};

} // namespace

std::unique_ptr<Source> makePortAudioSource()
{
    return std::make_unique<PortAudioSource>(std::nullopt);
}

std::unique_ptr<Source> makePortAudioSource(DeviceRef device)
{
    return std::make_unique<PortAudioSource>(std::move(device));
}

} // namespace capture
