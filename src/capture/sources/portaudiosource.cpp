#include "capture/sources/portaudiosource.h"

#include "capture/portaudio/paerror.h"
#include "capture/portaudio/portaudiosession.h"
#include "capture/sources/boundedsource.h"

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

ErrorCode codeOf(PaError err)
{
    switch (err) {
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paInvalidChannelCount:
        return ErrorCode::BadFormat;
    case paDeviceUnavailable:
        return ErrorCode::Busy;
    case paInsufficientMemory:
        return ErrorCode::NoMemory;
    case paUnanticipatedHostError: {
        const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
        return info && info->errorCode == -EBUSY ? ErrorCode::Busy : ErrorCode::Failed;
    }
    default:
        return ErrorCode::Failed;
    }
}

class PortAudioSource final : public Source {
public:
    explicit PortAudioSource(std::optional<DeviceRef> chosen) : chosen(std::move(chosen)) {}
    ~PortAudioSource() override { close(); }

    Status open(SampleSink& target) override
    {
        close();
        session = std::make_unique<PortAudioSession>();
        if (!session->ok()) {
            Error error{ErrorCode::NoDriver, "PortAudio: " + session->errorText()};
            session.reset();
            return error;
        }
        PaDeviceIndex device = paNoDevice;
        if (chosen) {
            const Result<InputInfo> found = lookUpInputDevice(*chosen);
            if (!found) {
                session.reset();
                return found.error();
            }
            device = found->number;
            which = " (input " + std::to_string(found->number) + ", " + found->name + ")";
        } else {
            device = Pa_GetDefaultInputDevice();
            if (device == paNoDevice) {
                session.reset();
                return Error{ErrorCode::NoDevice,
                             reasonOf(paInvalidDevice) + " (default input: none)"};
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
            Error error{codeOf(err), reasonOf(err) + which};
            stream = nullptr;
            sink = nullptr;
            session.reset();
            return error;
        }
        Pa_SetStreamFinishedCallback(stream, onFinished);
        return {};
    }

    Status start() override
    {
        finished.store(false, std::memory_order_relaxed);
        const PaError err = Pa_StartStream(stream);
        if (err != paNoError)
            return Error{codeOf(err), reasonOf(err) + which};
        seenFrames = frames.load(std::memory_order_relaxed);
        lastProgress = std::chrono::steady_clock::now();
        return {};
    }

    // A stream that stopped on its own (the audio server went away, the device was
    // unplugged) says so through PortAudio; one that just stops calling back is noticed
    // when no block has come for kSilentLimit, far longer than any block takes.
    Status health() override
    {
        if (!stream)
            return {};
        const PaError active = Pa_IsStreamActive(stream);
        if (active < 0)
            return Error{codeOf(active), reasonOf(active) + which};
        if (active == 0 || finished.load(std::memory_order_acquire))
            return Error{ErrorCode::Failed, "the stream ended (PortAudio)" + which};
        const std::uint64_t now = frames.load(std::memory_order_relaxed);
        const auto clock = std::chrono::steady_clock::now();
        if (now != seenFrames) {
            seenFrames = now;
            lastProgress = clock;
        } else if (clock - lastProgress > kSilentLimit) {
            return Error{
                ErrorCode::Failed,
                "no sound has come from it for " +
                    std::to_string(
                        std::chrono::duration_cast<std::chrono::seconds>(kSilentLimit).count()) +
                    " seconds" + which};
        }
        return {};
    }

    // Pa_StopStream returns once the callback thread has ended. With blocks flowing it takes
    // about a millisecond. Pa_AbortStream would be quicker only on a stalled device, and it
    // gets there by cancelling the callback thread, which can leave a lock of the ALSA pulse
    // plugin held for good.
    void stop() override
    {
        if (stream && Pa_IsStreamStopped(stream) == 0)
            Pa_StopStream(stream);
    }

    // Runs on the thread of BoundedSource's bound, as every call but health(): the session
    // ends here too, so that the next open sees the devices anew.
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
    std::unique_ptr<PortAudioSession> session; // from the open to the close
    PaStream* stream = nullptr;
    SampleSink* sink = nullptr; // written before the stream starts, read by the callback
    // Written by the callback thread, read by the window's.
    std::atomic<std::uint64_t> frames{0};
    std::atomic<bool> finished{false};
    // Window thread only: when the count of frames last moved.
    std::uint64_t seenFrames = 0;
    std::chrono::steady_clock::time_point lastProgress;
    static constexpr std::chrono::seconds kSilentLimit{5};
};

} // namespace

// Bounded: with the audio server frozen, Pa_Initialize, Pa_OpenStream and Pa_StartStream
// wait for the server, and Pa_StopStream for the callback thread, which waits for it, for
// good.
std::unique_ptr<Source> makePortAudioSource()
{
    return std::make_unique<BoundedSource>(std::make_unique<PortAudioSource>(std::nullopt));
}

std::unique_ptr<Source> makePortAudioSource(DeviceRef device)
{
    return std::make_unique<BoundedSource>(std::make_unique<PortAudioSource>(std::move(device)));
}

} // namespace capture
