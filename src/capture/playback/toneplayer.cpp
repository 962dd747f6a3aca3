#include "capture/playback/toneplayer.h"

#include "capture/core/boundedcall.h"
#include "capture/portaudio/portaudiosession.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <portaudio.h>
#include <vector>

namespace capture {

namespace {

constexpr double kToneSeconds = 0.040;
constexpr double kToneHz = 880;
constexpr double kFadeSeconds = 0.005; // raised-cosine ramps: no click at either end
constexpr float kAmplitude = 0.5f;
constexpr std::chrono::milliseconds kLimit{2000}; // for an open, or a stop and close

// The tone at the given rate, ramps included.
std::vector<float> makeTone(double rate)
{
    const auto frames = std::size_t(std::lround(kToneSeconds * rate));
    const double fadeFrames = kFadeSeconds * rate;
    std::vector<float> tone(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double edge = std::min(double(i), double(frames - 1 - i));
        const double gain =
            edge < fadeFrames ? 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fadeFrames) : 1.0;
        tone[i] = float(kAmplitude * gain * std::sin(2 * std::numbers::pi * kToneHz * t));
    }
    return tone;
}

} // namespace

// One output stream, opened at the first play() and kept running, silent between beeps.
// A stream per beep would cost the window thread an open and a start at every beat, and
// closing it once the tone is over would need a timer there too, as a stream's callback
// may not close its own stream.
//
// With the audio server frozen, opening a stream or stopping one waits for the server,
// for good: both run on a thread of their own and are given up after kLimit. That thread
// then owns this Impl (the callback's state and the session), undoes what it did should
// it ever return, and ends the Impl; the player stays silent from then on.
struct TonePlayer::Impl {
    std::unique_ptr<PortAudioSession> session; // made and ended on the window thread
    PaStream* stream = nullptr;
    bool opened = false;     // what the bounded open found
    bool failed = false;     // no output device: do not probe again at every beat
    std::vector<float> tone; // written before the stream starts, then only read
    // Frames of the tone still to play. The window thread sets it, the callback counts it
    // down; a play() during a tone starts the tone again.
    std::atomic<std::size_t> remaining{0};

    // Window thread. False when no stream could be opened; self is reset when the open
    // was given up.
    static bool openStream(std::shared_ptr<Impl>& self);
    static void closeStream(const std::shared_ptr<Impl>& self);
    bool openOutput(); // on the bound's thread
    void stopAndClose();
    static int callback(const void*, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user);
};

bool TonePlayer::Impl::openStream(std::shared_ptr<Impl>& self)
{
    self->session = std::make_unique<PortAudioSession>();
    if (!self->session->ok()) {
        self->session.reset();
        return false;
    }
    const bool inTime = runWithin(
        kLimit, [self] { self->opened = self->openOutput(); }, [self] { self->stopAndClose(); });
    if (!inTime) {
        self.reset(); // the open's thread's alone from here on
        return false;
    }
    if (!self->opened)
        self->session.reset();
    return self->opened;
}

bool TonePlayer::Impl::openOutput()
{
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device == paNoDevice)
        return false;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    tone = makeTone(info->defaultSampleRate);
    PaStreamParameters out{};
    out.device = device;
    out.channelCount = 1;
    out.sampleFormat = paFloat32;
    out.suggestedLatency = info->defaultLowOutputLatency;
    if (Pa_OpenStream(&stream, nullptr, &out, info->defaultSampleRate, paFramesPerBufferUnspecified,
                      paClipOff, callback, this) == paNoError) {
        if (Pa_StartStream(stream) == paNoError)
            return true;
        Pa_CloseStream(stream);
    }
    stream = nullptr;
    return false;
}

void TonePlayer::Impl::stopAndClose()
{
    if (!stream)
        return;
    Pa_StopStream(stream);
    Pa_CloseStream(stream);
    stream = nullptr;
}

void TonePlayer::Impl::closeStream(const std::shared_ptr<Impl>& self)
{
    if (!self->stream)
        return;
    if (runWithin(kLimit, [self] { self->stopAndClose(); }))
        self->session.reset();
}

// PortAudio's callback thread: copies from the tone, no allocation and no lock.
int TonePlayer::Impl::callback(const void*, void* output, unsigned long frames,
                               const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user)
{
    auto* self = static_cast<Impl*>(user);
    auto* out = static_cast<float*>(output);
    std::size_t left = self->remaining.load(std::memory_order_acquire);
    const std::size_t n = std::min<std::size_t>(left, frames);
    const float* from = self->tone.data() + (self->tone.size() - left);
    std::copy(from, from + n, out);
    std::fill(out + n, out + frames, 0.0f);
    // A play() in between wins: its fresh count stays.
    self->remaining.compare_exchange_strong(left, left - n, std::memory_order_acq_rel);
    return paContinue;
}

TonePlayer::TonePlayer() : impl(std::make_shared<Impl>()) {}

TonePlayer::~TonePlayer()
{
    if (impl)
        Impl::closeStream(impl);
}

bool TonePlayer::play()
{
    if (!impl || impl->failed)
        return false;
    if (!impl->stream && !Impl::openStream(impl)) {
        if (impl)
            impl->failed = true;
        return false;
    }
    impl->remaining.store(impl->tone.size(), std::memory_order_release);
    return true;
}

} // namespace capture
