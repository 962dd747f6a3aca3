// demowav: writes the monitor's simulated electrocardiogram (the "demo" input) as a
// 44,100 Hz 16-bit mono WAV file, for tools that cannot take the demo input directly.
//
// Usage: demowav SECONDS FILE [BEATS_PER_MINUTE]

#include "capture/captureformat.h"
#include "capture/ecgsynth.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sndfile.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "Usage: demowav SECONDS FILE [BEATS_PER_MINUTE]\n");
        return 2;
    }
    const double seconds = std::strtod(argv[1], nullptr);
    const double rate = argc == 4 ? std::strtod(argv[3], nullptr) : 72;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "demowav: '%s' is not a positive number of seconds\n", argv[1]);
        return 2;
    }

    SF_INFO info{};
    info.samplerate = int(capture::kSamplesPerSecond);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[2], SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "demowav: %s: %s\n", argv[2], sf_strerror(nullptr));
        return 1;
    }
    capture::EcgSynth synth(rate);
    std::vector<std::int16_t> block(1 << 16);
    auto left = std::uint64_t(seconds * capture::kSamplesPerSecond + 0.5);
    bool ok = true;
    while (left > 0 && ok) {
        const auto n = std::size_t(std::min<std::uint64_t>(left, block.size()));
        synth.generate(block.data(), n);
        ok = sf_write_short(file, block.data(), sf_count_t(n)) == sf_count_t(n);
        left -= n;
    }
    if (sf_close(file) != 0 || !ok) {
        std::fprintf(stderr, "demowav: writing %s failed\n", argv[2]);
        return 1;
    }
    return 0;
}
