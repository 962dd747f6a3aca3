#include "capture/portaudio/portaudiosession.h"

#include "capture/portaudio/paerror.h"

#include <alsa/asoundlib.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

namespace capture {

namespace {

// ALSA reports every device it fails to probe (missing cards, plugins without a server).
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Runs Pa_Initialize with fd 2 pointing at /dev/null: the ALSA JACK plugin's client
// library prints its failed connections there itself, whatever ALSA's handler says.
PaError initialiseQuietly()
{
    std::fflush(stderr);
    const int savedStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const bool redirected = savedStderr >= 0 && devNull >= 0 && dup2(devNull, STDERR_FILENO) >= 0;
    const PaError err = Pa_Initialize();
    if (redirected) {
        std::fflush(stderr);
        dup2(savedStderr, STDERR_FILENO);
    }
    if (devNull >= 0)
        close(devNull);
    if (savedStderr >= 0)
        close(savedStderr);
    return err;
}

} // namespace

// PortAudio counts its initialisations itself: each successful Pa_Initialize is matched by
// one Pa_Terminate, and only the last one ends it. Later calls only count, but are kept
// quiet all the same.
PortAudioSession::PortAudioSession()
{
    snd_lib_error_set_handler(ignoreAlsaError);
    setenv("JACK_NO_START_SERVER", "1", 0); // probing must not launch a JACK server
    if (const PaError err = initialiseQuietly(); err != paNoError)
        error = paErrorText(err);
}

PortAudioSession::~PortAudioSession()
{
    if (ok() && std::this_thread::get_id() == owner)
        Pa_Terminate();
}

} // namespace capture
