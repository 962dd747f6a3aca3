// Writes the demo input's simulated electrocardiogram to a WAV file, 16-bit mono at
// 44,100 Hz, so that a test can play a known heart rate into a sound server.
// Usage: write_demo_wav FILE.wav BEATS_PER_MINUTE SECONDS

#include "capture/captureformat.h"
#include "capture/ecgsynth.h"

#include <cstdio>
#include <cstdlib>
#include <sndfile.h>
#include <string>
#include <vector>

namespace {

bool parsePositive(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value > 0;
}

} // namespace

int main(int argc, char** argv)
{
    double bpm = 0, seconds = 0;
    if (argc != 4 || !parsePositive(argv[2], bpm) || !parsePositive(argv[3], seconds)) {
        std::fprintf(stderr, "usage: write_demo_wav FILE.wav BEATS_PER_MINUTE SECONDS\n");
        return 2;
    }
    if (bpm < capture::EcgSynth::kMinBeatsPerMinute ||
        bpm > capture::EcgSynth::kMaxBeatsPerMinute) {
        std::fprintf(stderr, "write_demo_wav: the rate must be from %g to %g per minute\n",
                     capture::EcgSynth::kMinBeatsPerMinute, capture::EcgSynth::kMaxBeatsPerMinute);
        return 2;
    }

    std::vector<std::int16_t> samples(std::size_t(seconds * capture::kSamplesPerSecond));
    capture::EcgSynth synth(bpm);
    synth.generate(samples.data(), samples.size());

    SF_INFO info{};
    info.samplerate = int(capture::kSamplesPerSecond);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "write_demo_wav: %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    const auto written = sf_write_short(file, samples.data(), sf_count_t(samples.size()));
    const bool closed = sf_close(file) == 0;
    if (written != sf_count_t(samples.size()) || !closed) {
        std::fprintf(stderr, "write_demo_wav: %s: could not write every sample\n", argv[1]);
        return 1;
    }
    return 0;
}
