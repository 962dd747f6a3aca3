// demowav: writes the monitor's simulated electrocardiogram (the "demo" input) as a
// 44,100 Hz 16-bit mono WAV file, for the tests and benchmarks that play a known heart
// into a sound server or analyse it as a file.
//
// Usage: demowav FILE.wav SECONDS [BEATS_PER_MINUTE]   (72 per minute unless given)

#include "capture/core/sampleformat.h"
#include "capture/sources/ecgsynth.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sndfile.h>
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
    double seconds = 0, bpm = 72;
    if (argc < 3 || argc > 4 || !parsePositive(argv[2], seconds) ||
        (argc == 4 && !parsePositive(argv[3], bpm))) {
        std::fprintf(stderr, "Usage: demowav FILE.wav SECONDS [BEATS_PER_MINUTE]\n");
        return 2;
    }
    if (bpm < capture::EcgSynth::kMinBeatsPerMinute ||
        bpm > capture::EcgSynth::kMaxBeatsPerMinute) {
        std::fprintf(stderr, "demowav: the rate must be from %g to %g per minute\n",
                     capture::EcgSynth::kMinBeatsPerMinute, capture::EcgSynth::kMaxBeatsPerMinute);
        return 2;
    }

    SF_INFO info{};
    info.samplerate = int(capture::kSamplesPerSecond);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "demowav: %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    // Written in blocks, so that hours take no more memory than seconds.
    capture::EcgSynth synth(bpm);
    std::vector<std::int16_t> block(1 << 16);
    auto left = std::uint64_t(seconds * capture::kSamplesPerSecond);
    bool ok = true;
    while (left > 0 && ok) {
        const auto n = std::size_t(std::min<std::uint64_t>(left, block.size()));
        synth.generate(block.data(), n);
        ok = sf_write_short(file, block.data(), sf_count_t(n)) == sf_count_t(n);
        left -= n;
    }
    if (sf_close(file) != 0 || !ok) {
        std::fprintf(stderr, "demowav: %s: could not write every sample\n", argv[1]);
        return 1;
    }
    return 0;
}
