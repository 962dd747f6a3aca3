#pragma once

// A made-up electrocardiogram with known R peaks, for the detector's tests: each wave a
// Gaussian bump (after McSharry et al., "A dynamical model for generating synthetic
// electrocardiogram signals", IEEE Trans. Biomed. Eng. 50(3), 2003), at 44,100 Hz, 16-bit,
// with the disturbances a recording from electrodes meets.

#include <cstdint>
#include <vector>

namespace detect::test {

// One beat of a repeating pattern.
struct BeatSpec {
    char kind = 'N';       // 'N' a narrow sinus beat, 'V' a wide ventricular one (no P wave), 'P'
                           // a paced one: a 2 ms spike 60 ms before a wide QRS, 'A' a narrow
                           // conducted one of another shape (a deep S wave, the ST segment
                           // low), 'D' a narrow one, no P wave, on a deep slow wave (its height
                           // the slow wave's, its slopes gentle for it)
    double interval = 1.0; // from the beat before, in base R-R intervals
    double scale = 1.0;    // its waves' height, fraction of the others'
};

struct EcgSettings {
    double seconds = 20;
    double rate = 72;                          // beats per minute: the base R-R interval
    std::vector<BeatSpec> pattern{{'N', 1.0}}; // repeated from the first beat (at 0.5 s)
    double amplitude = 0.3;                    // R wave height, fraction of full scale
    bool inverted = false;                     // the lead the other way round
    double tWave = 0.3;                        // T wave height, fraction of the R wave's
    double pWave = 0.12;                       // P wave height, fraction of the R wave's
    double spike = 0.5;                        // a pacing spike's height, fraction of full scale
    double dc = 0;                             // offset, fraction of full scale
    double wander = 0;                         // baseline wander (0.3 and 0.07 Hz), fraction
    double hum50 = 0;                          // mains hum amplitudes, fraction of full scale
    double hum60 = 0;
    struct Burst {
        double start = 0, length = 0; // seconds
        double level = 0;             // rms, fraction of full scale
    };
    std::vector<Burst> bursts; // noise: muscle (up to ~150 Hz) and electrode motion
    bool acCoupled = false;    // through a sound card's 20 Hz AC coupling
    unsigned seed = 1;
};

struct Ecg {
    std::vector<std::int16_t> samples;
    std::vector<std::uint64_t> peaks; // sample index of each R peak (the QRS's extreme)
};

Ecg makeEcg(const EcgSettings& settings);

} // namespace detect::test
