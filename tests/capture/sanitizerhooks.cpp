// Sanitizer settings of the capture test programs, which load PortAudio and, through ALSA,
// its plugins and the PulseAudio client library: none of them instrumented.

#if defined(__SANITIZE_THREAD__)
// libpulse passes memory between its own threads through lock-free lists the race
// detector cannot see, so every hand-over reads as a race. Ignore what its libraries do,
// their locks included (half of a lock's calls seen is worse than none).
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libpulsecommon\n"
           "called_from_lib:libpulse.so\n";
}
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

// ALSA unloads its plugins when PortAudio terminates. What a plugin's libraries allocated
// when loaded is then referenced from nowhere and reads as a leak, with no symbols left to
// suppress it by. Libraries that stay loaded until exit keep that memory reachable.
extern "C" int dlclose(void*) noexcept
{
    return 0;
}
#endif
