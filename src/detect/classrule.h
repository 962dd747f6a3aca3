#pragma once

// The constants of BeatClassifier's decisions, one set for every recording.

#include <limits>

namespace detect {

// The defaults are the classifier's, in the program (live and in analyses); bench/classtune
// searches some of them by cross-validation over the MIT-BIH records (docs/performance.md).
// Fractions and factors are of the dominant beat's (its cluster's running mean) unless said
// otherwise; "the mean" is the mean R-R interval of N beats after N beats.
struct ClassRule {
    // Correlation with the template (level, mean removed, unit norm, best lag within
    // 10 ms): at least `alike` is the dominant beat's shape; under `unlike` another one.
    double alike = 0.9;
    double unlike = 0.8;
    // Wider than the template by this factor: a ventricular conduction.
    double wide = 1.4;
    // Unlike and over this multiple of the template's amplitude: ventricular, however narrow.
    double tall = 1.3;
    // Under this correlation a narrow beat of the template's size is ventricular too; between
    // it and `unlike`, a normal beat whose shape the noise or the breath changed.
    double veryUnlike = 0.3;
    // Unlike and under this fraction of the template's amplitude, and not wide: noise, Q.
    double small = 0.5;
    // Sooner than this fraction of the mean after the beat before: too near to be a beat of
    // its own, Q (premature beats come later; the detector itself allows 200 ms).
    double tooNear = 0.3;
    // Alike and sooner than this fraction of the mean: supraventricular premature (sinus
    // arrhythmia stays within about 15% of the mean).
    double premature = 0.75;
    // On time: no sooner than this fraction of the median of the last 8 R-R intervals (of
    // any beats). The dominant shape is the cluster with the most beats on time lately.
    double onTime = 0.88;
    // Of a shape between `veryUnlike` and `unlike`: V when sooner than this fraction of the
    // mean, or when under `onTimeShare` of its cluster's beats come on time.
    double early = 0.88;
    double onTimeShare = 0.5;
    // A cluster with at least `normalShare` of its beats on time is a normal beat's form: its
    // beats on time are N unless `veryWide` times the dominant's width. One under
    // `ectopicShare` on time, not the dominant, is ectopic: its early beats are V even where
    // they resemble the dominant (a ventricular beat of the same axis in the low-passed lead).
    double normalShare = 0.8;
    double ectopicShare = 0.3;
    double veryWide = 2.0;
    // The noise around a beat (BeatClassifier::noise: the steepest slope between the beats,
    // away from both QRS complexes, over the beat's own; a clean lead's T wave gives some
    // 0.1). A beat that would be V yet is no taller than the dominant beat, in noise: this
    // much noise (`noisy`), or a narrow QRS (under `narrow` times the dominant's width) in
    // `someNoise`: the noise changed a normal beat's shape, and the beat is Q (Hamilton's
    // noise check, which leaves such beats unclassified rather than ventricular).
    double noisy = 0.2;
    double someNoise = 0.18;
    double narrow = 1.0;
    // A beat on time, of a normal form's cluster, unlike the dominant yet wide and tall by
    // these factors on a quiet baseline (under `someNoise`) is V nevertheless: a
    // late-coupled ventricular beat, on time by chance (end-diastolic, near fusion), which
    // joins a cluster of its own whose beats all come on time.
    double lateWide = 1.4;
    double lateTall = 1.2;
    // A premature beat of the dominant's shape, wider by this factor and `lateTall` times as
    // tall on a quiet baseline, is V rather than S: in the low-passed lead a ventricular beat
    // of the same axis keeps the shape, but not the narrow QRS of a supraventricular one.
    double prematureWide = 1.25;
    // An unlike beat that is neither wide nor tall but early is V unless its steepest slope
    // over its amplitude is at least this fraction of the dominant beat's, with the
    // dominant's polarity: then it is Q. A ventricular beat's slopes are gentle for its
    // height (slow conduction through the muscle); in atrial flutter or fibrillation the
    // waves on a conducted beat change its shape but not its sharpness. Not S either, its
    // shape not being the dominant's: called S, such beats were false S and irregular N-N
    // intervals for the fibrillation's rhythm (222's flutter). The rule reaches only a beat
    // whose shape comes on time as well (at least `ectopicShare` of its cluster's beats): a
    // conducted beat keeps coming when it is due, whereas a shape that comes early and only
    // early is an ectopic focus's, however sharp, and stays V (and a first beat of a new
    // shape, none of it on time yet). kNoSharp turns the rule off.
    double sharp = 0.9;
    static constexpr double kNoSharp = std::numeric_limits<double>::infinity();
};

} // namespace detect
