#include "capture/portaudio/portaudiosession.h"

#include "capture/core/boundedcall.h"
#include "capture/portaudio/paerror.h"

#include <alsa/asoundlib.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <portaudio.h>
#include <unistd.h>

namespace capture {

namespace {

// PortAudio's initialisation count and host APIs are process-wide, and so is this lock:
// every Pa_Initialize and Pa_Terminate runs under it, on a bounded call's thread, so that a
// holder stuck in a frozen server's probe takes no session's thread with it.
std::mutex& initialisationLock()
{
    static std::mutex lock;
    return lock;
}

// ALSA reports every device it fails to probe (missing cards, plugins without a server).
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// One Pa_Initialize, shared by the session that waits for it and the thread that runs it.
// Fd 2 points at /dev/null meanwhile: the ALSA JACK plugin's client library prints its
// failed connections there itself, whatever ALSA's handler says. Whichever of the two
// comes first (the call returning, the session giving up) points fd 2 back at standard
// error, so that the program's own messages are never lost to a probe that hangs.
struct Initialisation {
    enum Stage { kLoud, kQuiet, kRestored };

    Initialisation() = default;
    ~Initialisation()
    {
        if (savedStderr >= 0)
            close(savedStderr);
    }
    Initialisation(const Initialisation&) = delete;
    Initialisation& operator=(const Initialisation&) = delete;

    // The call's thread, under the lock. False when the session has given up already: fd 2
    // is then as it was, and nothing is to be initialised.
    bool quieten()
    {
        std::fflush(stderr);
        savedStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const bool redirected =
            savedStderr >= 0 && devNull >= 0 && dup2(devNull, STDERR_FILENO) >= 0;
        if (devNull >= 0)
            close(devNull);
        int expected = kLoud;
        if (stage.compare_exchange_strong(expected, redirected ? kQuiet : kRestored,
                                          std::memory_order_acq_rel))
            return true;
        if (redirected)
            dup2(savedStderr, STDERR_FILENO);
        return false;
    }

    // Either side; only the first that finds fd 2 redirected points it back.
    void restore()
    {
        if (stage.exchange(kRestored, std::memory_order_acq_rel) == kQuiet) {
            std::fflush(stderr);
            dup2(savedStderr, STDERR_FILENO);
        }
    }

    int savedStderr = -1; // written before stage leaves kLoud
    std::atomic<int> stage{kLoud};
    PaError result = paNoError; // the call's; read by the session once it got it
    // Set by whichever of the call's thread (once it returns) and the session (once it
    // gives up) comes first, as runWithin's undo is.
    std::atomic<bool> settled{false};
};

} // namespace

// PortAudio counts its initialisations itself: each successful Pa_Initialize is matched by
// one Pa_Terminate, and only the last one ends it. Later calls only count, but are kept
// quiet all the same.
PortAudioSession::PortAudioSession(std::chrono::milliseconds limit) : limit(limit)
{
    setenv("JACK_NO_START_SERVER", "1", 0); // probing must not launch a JACK server
    auto call = std::make_shared<Initialisation>();
    const bool returned = runWithin(limit, [call] {
        const std::lock_guard lock(initialisationLock());
        if (!call->quieten())
            return;
        snd_lib_error_set_handler(ignoreAlsaError);
        call->result = Pa_Initialize();
        call->restore();
        // Given up on: nobody holds this initialisation, so it ends here.
        if (call->settled.exchange(true, std::memory_order_acq_rel) && call->result == paNoError)
            Pa_Terminate();
    });
    const bool got = returned || call->settled.exchange(true, std::memory_order_acq_rel);
    call->restore();
    if (!got)
        error = "the audio server does not respond: starting the audio library took longer "
                "than " +
                std::to_string(limit.count()) + " ms";
    else if (call->result != paNoError)
        error = paErrorText(call->result);
}

PortAudioSession::~PortAudioSession()
{
    if (!ok())
        return;
    // Given up on, the termination runs whenever the lock is free: this session's count
    // is PortAudio's to drop, whoever holds the lock now.
    runWithin(limit, [] {
        const std::lock_guard lock(initialisationLock());
        Pa_Terminate();
    });
}

} // namespace capture
