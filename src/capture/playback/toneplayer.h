#pragma once

#include <memory>

namespace capture {

// A short tone (about 40 ms at about 880 Hz) on the default output device, for the beat
// beep. play() returns at once; false when no output device could be opened, so the
// caller can fall back to another alert.
class TonePlayer {
public:
    TonePlayer();
    ~TonePlayer();
    bool play();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace capture
