// Writes the simulated heart as a WAV file, for the package test's --analyze run.
// Usage: packaging_demo_wav FILE SECONDS BPM

#include "capture/ecgsynth.h"

#include <cstdio>
#include <cstdlib>
#include <sndfile.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE SECONDS BPM\n", argv[0]);
        return 2;
    }
    std::vector<std::int16_t> samples(std::size_t(std::atof(argv[2]) * 44100));
    capture::EcgSynth(std::atof(argv[3])).generate(samples.data(), samples.size());
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "%s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    const auto n = sf_count_t(samples.size());
    const bool ok = sf_write_short(file, samples.data(), n) == n;
    return sf_close(file) == 0 && ok ? 0 : 1;
}
