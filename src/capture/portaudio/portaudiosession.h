#pragma once

#include <string>

namespace capture {

// Keeps PortAudio initialised while alive (reference counted, window thread only), with
// the audio library's probing chatter (ALSA, JACK) kept off the terminal.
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
};

} // namespace capture
