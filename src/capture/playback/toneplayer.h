#pragma once

#include <memory>

namespace capture {

// A short tone (about 40 ms at about 880 Hz) on the default output device, for the beat
// beep. play() returns once the output stream has started (the sound server's answer, a
// few ms); false when no output device could be opened or started, so the caller can fall
// back to another alert; also when the output device did not answer within 2 s (a frozen
// audio server), after which the player stays silent. Between beeps the stream is stopped
// and costs nothing. Its destruction waits at most 2 s for the output stream to close.
class TonePlayer {
public:
    TonePlayer();
    ~TonePlayer();
    bool play();

private:
    struct Impl;
    std::shared_ptr<Impl>
        impl; // shared with a thread opening or closing a stream; nullptr once given up
};

} // namespace capture
