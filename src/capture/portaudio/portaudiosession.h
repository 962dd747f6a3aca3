#pragma once

#include <chrono>
#include <string>

namespace capture {

// Keeps PortAudio initialised while alive (reference counted), with the audio library's
// probing chatter (ALSA, JACK) kept off the terminal. With the audio server frozen, the
// first initialisation probes a device that waits for the server, for good: a session
// waits at most `limit` for it and is then not ok(), its reason saying that the audio
// server does not respond; the initialisation runs on, on a thread of its own, and undoes
// itself should it ever return. So a session may be made on any thread but the window's,
// which must never wait on the server: on the thread of a bounded call (boundedcall.h).
// PortAudio's initialisations and terminations are serialised across the process, since
// PortAudio's own count and host APIs are not safe to start and end from two threads at
// once. A session's end also waits at most `limit` (for another session's initialisation
// stuck under the lock); its Pa_Terminate then runs once the lock is free.
class PortAudioSession {
public:
    static constexpr std::chrono::milliseconds kLimit{2000};

    explicit PortAudioSession(std::chrono::milliseconds limit = kLimit);
    ~PortAudioSession();
    PortAudioSession(const PortAudioSession&) = delete;
    PortAudioSession& operator=(const PortAudioSession&) = delete;

    bool ok() const { return error.empty(); }
    const std::string& errorText() const { return error; } // PortAudio's reason

private:
    std::string error;
    std::chrono::milliseconds limit;
};

} // namespace capture
