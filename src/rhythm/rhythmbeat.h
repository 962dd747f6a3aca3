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
    // The QRS detector's atrial organisation before it (detect::Beat's, -1 to 1: high for
    // flutter's periodic F waves); NaN where there is none, as for pWave.
    float organisation = std::numeric_limits<float>::quiet_NaN();
};

// A beat's two atrial values in a WFDB annotation's NUM field, one byte (which bxb and the
// reference's beats leave 0). Each value, clamped to 0-1, is one of 12 levels: 0 for none,
// else 1 + 10 x the value rounded; the byte holds 12 x the presence's level + the
// organisation's (0 to 143, written as the signed byte of those bits). Tenths are the
// resolution the rhythm's rules need: each is the mean of 16 beats against a threshold.
namespace atrianum {
inline int level(float v)
{
    if (!(v == v))
        return 0;
    const float c = v < 0 ? 0.0f : v > 1 ? 1.0f : v;
    return 1 + int(c * 10.0f + 0.5f);
}
inline float value(int level)
{
    return level >= 1 && level <= 11 ? float(level - 1) / 10.0f
                                     : std::numeric_limits<float>::quiet_NaN();
}
inline int code(int num)
{
    return num & 0xff;
}
} // namespace atrianum

inline int atriaToNum(float pWave, float organisation)
{
    const int code = atrianum::level(pWave) * 12 + atrianum::level(organisation);
    return code <= 127 ? code : code - 256;
}
inline float pWaveFromNum(int num)
{
    const int code = atrianum::code(num);
    return code < 144 ? atrianum::value(code / 12) : std::numeric_limits<float>::quiet_NaN();
}
inline float organisationFromNum(int num)
{
    const int code = atrianum::code(num);
    return code < 144 ? atrianum::value(code % 12) : std::numeric_limits<float>::quiet_NaN();
}

// Whether a class is one that keeps its neighbours' intervals out of the clean ones.
constexpr bool isEctopicOrUnclear(char type)
{
    return type == 'S' || type == 'V' || type == '/' || type == 'Q';
}

} // namespace rhythm
