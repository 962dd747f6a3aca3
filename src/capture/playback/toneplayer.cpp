#include "capture/playback/toneplayer.h"

#include "capture/core/boundedcall.h"
#include "capture/portaudio/portaudiosession.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <portaudio.h>
#include <system_error>
#include <vector>

namespace capture {

namespace {

constexpr double kToneSeconds = 0.040;
constexpr double kToneHz = 880;
constexpr double kFadeSeconds = 0.005; // raised-cosine ramps: no click at either end
// Silence around the tone in a stream started for it: through ALSA's pulse plugin the
// first 12 ms or so of a started stream, and its last few ms as it ends, do not reach
// the sink, and a tone cut short clicks.
constexpr double kLeadSeconds = 0.014;
constexpr double kTailSeconds = 0.020;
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

// One output stream, opened at the first beep and started for each: its callback plays the
// tone and then ends the stream, so that between beeps neither PortAudio's callback nor the
// sound server's client thread wakes. Kept running, silent between beeps, the stream at a
// low latency cost several times what recording does, and at a higher latency the beep
// would come late. A started stream plays the lead's silence, the tone and the tail's
// silence (see kLeadSeconds); a beep while a tone still sounds starts the tone again in the
// running stream, without the lead.
//
// Owned by the beep thread, which alone calls PortAudio for it. With the audio server
// frozen, starting PortAudio, opening, starting or stopping a stream waits for the server,
// for good: each runs on a thread of its own and is given up after kLimit. That thread then
// owns this Impl (the callback's state and the session), undoes what it did should it ever
// return, and ends the Impl; the beep thread ends too, and the player stays silent.
struct TonePlayer::Impl {
    // `remaining` once the callback has ended the stream, and before its first start.
    static constexpr std::size_t kStopped = std::numeric_limits<std::size_t>::max();

    std::unique_ptr<PortAudioSession> session; // made and ended on the bounds' threads
    PaStream* stream = nullptr;
    bool opened = false;  // what the bounded open found
    bool started = false; // what the bounded start found
    // The lead's silence, the tone and the tail's silence: a started stream plays it all,
    // a running one the tone and the tail (the last toneFrames). Written before the stream
    // starts, then only read.
    std::vector<float> tone;
    std::size_t toneFrames = 0;
    // Frames of the tone still to play, or kStopped. The beep thread sets it, the callback
    // counts it down and, at 0, sets kStopped as it ends the stream: whichever of a beep
    // and that end comes first decides whether the stream must start again.
    std::atomic<std::size_t> remaining{kStopped};
    // Counted up by the callback for each block that came late; shared with the window.
    std::shared_ptr<Control> control;

    // The beep thread. What became of the beep; self is reset when a call was given up.
    static State beep(std::shared_ptr<Impl>& self);
    static State openStream(std::shared_ptr<Impl>& self);
    static State startStream(std::shared_ptr<Impl>& self);
    static void closeStream(std::shared_ptr<Impl>& self);
    bool openOutput(); // on the bound's thread
    bool restart();    // on the bound's thread
    void stopAndClose();
    static int callback(const void*, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user);
};

// What the window thread and the beep thread share, through atomics only.
struct TonePlayer::Control {
    // Counted up by each play(), and once more to end: the beep thread waits for it to move.
    std::atomic<std::uint32_t> posts{0};
    std::atomic<bool> quit{false};
    std::atomic<State> state{State::Ready};   // set by the beep thread, once, when it fails
    std::atomic<std::uint32_t> underflows{0}; // counted by the stream's callback
};

TonePlayer::State TonePlayer::Impl::beep(std::shared_ptr<Impl>& self)
{
    if (!self->stream) {
        if (const State opened = openStream(self); opened != State::Ready)
            return opened;
    }
    // The stream still runs (it has not taken the end of its last tone): it plays this one.
    if (self->remaining.exchange(self->toneFrames, std::memory_order_acq_rel) != kStopped)
        return State::Ready;
    self->remaining.store(self->tone.size(), std::memory_order_relaxed); // stopped: with lead
    return startStream(self);
}

TonePlayer::State TonePlayer::Impl::openStream(std::shared_ptr<Impl>& self)
{
    const bool inTime = runWithin(
        kLimit,
        [self] {
            self->session = std::make_unique<PortAudioSession>();
            self->opened = self->session->ok() && self->openOutput();
            if (!self->opened)
                self->session.reset();
        },
        [self] {
            self->stopAndClose();
            self->session.reset();
        });
    if (!inTime) {
        self.reset(); // the open's thread's alone from here on
        return State::NotResponding;
    }
    return self->opened ? State::Ready : State::NoDevice;
}

bool TonePlayer::Impl::openOutput()
{
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device == paNoDevice)
        return false;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    const double rate = info->defaultSampleRate;
    const std::vector<float> made = makeTone(rate);
    tone.assign(std::size_t(std::lround(kLeadSeconds * rate)), 0.0f);
    tone.insert(tone.end(), made.begin(), made.end());
    tone.resize(tone.size() + std::size_t(std::lround(kTailSeconds * rate)), 0.0f);
    toneFrames = made.size() + std::size_t(std::lround(kTailSeconds * rate));
    PaStreamParameters out{};
    out.device = device;
    out.channelCount = 1;
    out.sampleFormat = paFloat32;
    out.suggestedLatency = info->defaultLowOutputLatency;
    if (Pa_OpenStream(&stream, nullptr, &out, info->defaultSampleRate, paFramesPerBufferUnspecified,
                      paClipOff, callback, this) == paNoError)
        return true;
    stream = nullptr;
    return false;
}

TonePlayer::State TonePlayer::Impl::startStream(std::shared_ptr<Impl>& self)
{
    const bool inTime = runWithin(
        kLimit, [self] { self->started = self->restart(); },
        [self] {
            self->stopAndClose();
            self->session.reset();
        });
    if (!inTime) {
        self.reset(); // the start's thread's alone from here on
        return State::NotResponding;
    }
    if (!self->started) // the next beep tries again
        self->remaining.store(kStopped, std::memory_order_relaxed);
    return State::Ready;
}

bool TonePlayer::Impl::restart()
{
    // Ended by its callback, a stream is not stopped yet: this waits for its thread.
    if (Pa_IsStreamStopped(stream) == 0)
        Pa_StopStream(stream);
    return Pa_StartStream(stream) == paNoError;
}

void TonePlayer::Impl::stopAndClose()
{
    if (!stream)
        return;
    Pa_StopStream(stream);
    Pa_CloseStream(stream);
    stream = nullptr;
}

void TonePlayer::Impl::closeStream(std::shared_ptr<Impl>& self)
{
    if (!self->stream)
        return;
    runWithin(kLimit, [self] {
        self->stopAndClose();
        self->session.reset();
    });
    self.reset(); // given up on, the close's thread ends it
}

// PortAudio's callback thread: copies from the tone, no allocation and no lock. The
// block that holds the tone's end ends the stream; PortAudio plays it out first.
int TonePlayer::Impl::callback(const void*, void* output, unsigned long frames,
                               const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags,
                               void* user)
{
    auto* self = static_cast<Impl*>(user);
    if (flags & paOutputUnderflow)
        self->control->underflows.fetch_add(1, std::memory_order_relaxed);
    auto* out = static_cast<float*>(output);
    std::size_t left = self->remaining.load(std::memory_order_acquire);
    if (left == kStopped)
        left = 0; // cannot be: a stream ended gets no more calls
    const std::size_t n = std::min<std::size_t>(left, frames);
    const float* from = self->tone.data() + (self->tone.size() - left);
    std::copy(from, from + n, out);
    std::fill(out + n, out + frames, 0.0f);
    // A beep in between wins: its fresh count stays, and the stream goes on.
    if (!self->remaining.compare_exchange_strong(left, left - n, std::memory_order_acq_rel))
        return paContinue;
    std::size_t over = 0;
    if (left - n == 0 &&
        self->remaining.compare_exchange_strong(over, kStopped, std::memory_order_acq_rel))
        return paComplete;
    return paContinue;
}

// The beep thread: one beep for however many play() calls came since the last one, until
// the player ends or a beep finds that it cannot play.
void TonePlayer::run(std::shared_ptr<Control> control)
{
    auto impl = std::make_shared<Impl>();
    impl->control = control;
    std::uint32_t seen = 0;
    for (;;) {
        control->posts.wait(seen, std::memory_order_acquire);
        seen = control->posts.load(std::memory_order_acquire);
        if (control->quit.load(std::memory_order_acquire))
            break;
        if (const State state = Impl::beep(impl); state != State::Ready) {
            control->state.store(state, std::memory_order_release);
            break;
        }
    }
    if (impl)
        Impl::closeStream(impl);
}

TonePlayer::TonePlayer() : control(std::make_shared<Control>())
{
    try {
        thread = std::thread(&TonePlayer::run, control);
    } catch (const std::system_error&) {
        control->state.store(State::NoDevice, std::memory_order_relaxed);
    }
}

TonePlayer::~TonePlayer()
{
    control->quit.store(true, std::memory_order_release);
    control->posts.fetch_add(1, std::memory_order_release);
    control->posts.notify_one();
    if (thread.joinable())
        thread.join();
}

bool TonePlayer::play()
{
    if (control->state.load(std::memory_order_acquire) != State::Ready)
        return false;
    control->posts.fetch_add(1, std::memory_order_release);
    control->posts.notify_one();
    return true;
}

TonePlayer::State TonePlayer::state() const
{
    return control->state.load(std::memory_order_acquire);
}

std::uint32_t TonePlayer::underflows() const
{
    return control->underflows.load(std::memory_order_relaxed);
}

} // namespace capture
