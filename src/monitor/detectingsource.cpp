#include "monitor/detectingsource.h"

namespace monitor {

void DetectTap::open()
{
    detector = std::make_unique<detect::QrsDetector>(sourceRate);
    beats->reset();
}

void DetectTap::take(const std::int16_t* samples, std::size_t count) noexcept
{
    detector->process({samples, count}, [this](const detect::Beat& beat) { beats->push(beat); });
    beats->passed(detector->samplesFed());
    if (noiseTo)
        noiseTo->setDetectorNoise(detector->noiseRatio());
}

} // namespace monitor
