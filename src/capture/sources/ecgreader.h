#pragma once

#include "capture/core/samplereader.h"
#include "capture/sources/ecgsynth.h"

namespace capture {

// The synthetic electrocardiogram as an endless input.
class EcgReader final : public SampleReader {
public:
    explicit EcgReader(double beatsPerMinute = 72, std::uint32_t seed = 1)
        : synth(beatsPerMinute, seed)
    {
    }

    std::size_t read(std::int16_t* out, std::size_t count) override
    {
        synth.generate(out, count);
        return count;
    }

private:
    EcgSynth synth;
};

} // namespace capture
