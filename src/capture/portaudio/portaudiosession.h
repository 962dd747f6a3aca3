#pragma once

#include <string>
#include <thread>

namespace capture {

// Keeps PortAudio initialised while alive (reference counted), with the audio library's
// probing chatter (ALSA, JACK) kept off the terminal. Made on the window thread. A session
// ended on another thread (that of a stream that stopped responding, which owned it once
// let go) leaves PortAudio initialised for the rest of the process: PortAudio may not be
// ended while the window thread may use it, nor under a stream that may still be stuck.
class PortAudioSession {
public:
    PortAudioSession();
    ~PortAudioSession();
    PortAudioSession(const PortAudioSession&) = delete;
    PortAudioSession& operator=(const PortAudioSession&) = delete;

    bool ok() const { return error.empty(); }
    const std::string& errorText() const { return error; } // PortAudio's reason

private:
    std::string error;
    std::thread::id owner = std::this_thread::get_id();
};

} // namespace capture
