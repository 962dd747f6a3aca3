#pragma once

#include <cstdint>
#include <memory>
#include <thread>

namespace capture {

// A short tone (about 40 ms at about 880 Hz) on the default output device, for the beat
// beep. The output device is opened, started and stopped on a beep thread of its own, each
// call there given up after 2 s (a frozen audio server), so play() never waits: it only
// posts the beep, and the beep thread plays it a few ms later. Between beeps the stream is
// stopped and costs nothing.
//
// play() and state() on the window thread (any one thread). Once the beep thread finds that
// it cannot play (no output device, or the device did not answer in time), it ends, state()
// says why and play() returns false from then on, so the caller can fall back to another
// alert; a start that fails in time only skips its beep. The destructor waits for the beep
// thread, which first closes the stream: at most 2 s for a beep under way and 2 s for the
// close.
class TonePlayer {
public:
    enum class State {
        Ready,         // beeps are played
        NoDevice,      // no output device could be opened
        NotResponding, // the output device did not answer within 2 s: the player is silent
    };

    TonePlayer();
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    bool play();
    State state() const;
    // Blocks of the beep that came too late for the output device (PortAudio's output
    // underflow): each may have put a gap into a tone, which clicks. Only a machine too busy
    // to run the callback's thread in time makes one; the count says that it happened.
    std::uint32_t underflows() const;

private:
    struct Impl;
    struct Control;
    static void run(std::shared_ptr<Control> control);

    std::shared_ptr<Control> control; // shared with the beep thread
    std::thread thread;               // the beep thread
};

} // namespace capture
