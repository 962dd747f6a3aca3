#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace rhythm {

// One beat as the monitor showed it. Times in ms from the start of the recording.
struct RhythmBeat {
    double timeMs = 0;
    // The R-R interval that ends at this beat (ms): with the QRS detector the distance
    // between R peaks, with the classic detector the one its shown rate implies
    // (60,000 / rate). None for the first beat, or when the rate shown is not a number.
    std::optional<double> intervalMs;
    // The rate shown with it, per minute (averaged with the QRS detector); none when the
    // rate box did not hold a number.
    std::optional<double> rate;
    // The beat's class in WFDB's symbols: 'N' normal, 'S' supraventricular premature, 'V'
    // ventricular ectopic, '/' paced, 'Q' unclassifiable; kNoClass where the detector gives
    // none (the classic one), and then only the intervals' timing tells a clean interval.
    char type = kNoClass;
    static constexpr char kNoClass = 0;
    // The QRS detector's P-wave presence before it (detect::Beat's, -1 to 1); NaN where
    // there is none (the classic detector, reference annotations, the first beats), and
    // then the R-R intervals alone tell fibrillation.
    float pWave = std::numeric_limits<float>::quiet_NaN();
};

// A P-wave presence in a WFDB annotation's NUM field (a signed byte, which bxb and the
// reference's beats leave 0): 0 for none, else 1 + 100 x the presence clamped to 0-1, the
// resolution the rhythm's threshold needs.
inline int pWaveToNum(float pWave)
{
    if (!(pWave == pWave))
        return 0;
    const float p = pWave < 0 ? 0.0f : pWave > 1 ? 1.0f : pWave;
    return 1 + int(p * 100.0f + 0.5f);
}
inline float pWaveFromNum(int num)
{
    return num >= 1 && num <= 101 ? float(num - 1) / 100.0f
                                  : std::numeric_limits<float>::quiet_NaN();
}

// Whether a class is one that keeps its neighbours' intervals out of the clean ones.
constexpr bool isEctopicOrUnclear(char type)
{
    return type == 'S' || type == 'V' || type == '/' || type == 'Q';
}

} // namespace rhythm
