#pragma once

#include "rhythm/rhythmbeat.h"

#include <cstddef>
#include <deque>
#include <limits>
#include <optional>
#include <span>

namespace rhythm {

// Atrial fibrillation from the irregularity of the R-R intervals alone, by the coefficient
// of sample entropy (COSEn; Lake and Moorman, Am J Physiol Heart Circ Physiol 300:H319,
// 2011). Chosen over the RR Markov score, which needs transition tables trained on a
// database: COSEn decides from a dozen beats, and it needs no beat classes, so it works
// the same for both detectors; AfTracker confirms it over a longer window. It is the sample entropy
// of the intervals (template length 1) with the tolerance r folded in (+ ln 2r) and the mean
// interval taken out (- ln mean): fibrillation's intervals are both unpredictable and, at its fast
// rates, short, and a regular rhythm that merely varies (bigeminy, a sinus arrhythmia) repeats its
// patterns.

// COSEn of a run of intervals (ms); none for fewer than 4. r begins at 30 ms and grows by
// 10 ms until five pairs of two-interval templates match, as Lake and Moorman set it.
std::optional<double> coefficientOfSampleEntropy(std::span<const double> intervalsMs);

// Follows the beats and says where fibrillation lasts. COSEn over 12 intervals finds where
// the rhythm turns irregular within a few seconds, but ectopy and a marked sinus arrhythmia
// raise it as well; so a run of irregular windows is fibrillation only once the last
// kLongWindow intervals are also as random as fibrillation's by Dash et al.'s measures
// (rrRandomness), which neither raises. Each interval ends a window of the last kWindow;
// a run begins at the first beat of the first window above kThreshold, grows to the last
// beat of each one after, and ends at kEndAfter windows in a row that are not. Where the
// beats have classes, the intervals next to a V, S, paced or unclassifiable beat are left
// out of every window (they say nothing of the atria's rhythm), as Dash et al. and Lake and
// Moorman leave out ectopic beats; without classes, the trimming and the turning points of
// the long window stand for it. The long window is Dash et al.'s 128 intervals (judged
// from rrRandomness's kShortestRun on); while it still holds the rhythm before an onset,
// COSEn alone holds the run, and a confirmed run begins where COSEn saw it begin.
// The R-R intervals cannot tell fibrillation from atrial flutter with a varying block, or
// from runs of atrial premature beats: where the beats carry the QRS detector's P-wave
// presence (RhythmBeat::pWave), a window is irregular and the long window fibrillation's
// only while the mean presence of the last kAtrialBeats kept beats is below kMostPWave (P
// waves absent, no flutter wave in a fixed relation to the QRS), as Babaeizadeh et al. (J
// Electrocardiol 42:522, 2009) add P-wave morphology to the R-R irregularity; so P waves
// end an episode as a regular rhythm does. Flutter under a varying block has neither P waves
// nor a fixed relation of its F waves to the QRS, so its presence reads as fibrillation's;
// but its F waves are periodic: where the beats carry the atrial organisation
// (RhythmBeat::organisation), the mean organisation of those beats must also be below
// kMostOrganisation. Where fewer than half of those beats have a value, that value does not
// decide (the intervals alone, for beats with neither). kAtrialBeats, kMostPWave and
// kMostOrganisation were chosen by cross-validation over the 37 MIT-BIH records
// (docs/performance.md).
// Atrial premature beats, frequent or in bigeminy, and a junctional rhythm broken by them
// make the intervals as irregular as fibrillation's and leave no P wave in the beats'
// atrial values; but between the premature beats the heart keeps its own steady rhythm.
// So, where the beats have classes, the long window is also not fibrillation's while the
// successive intervals between three N beats in a row (the N-N pairs, the origin of a
// Lorenz plot of the R-R differences restricted to the beats that are not premature, as
// Sarkar, Ritscher and Mehra discount premature-beat patterns; IEEE TBME 55:1219, 2008)
// agree more often than chance would have them agree: at least AfSettings::leastNnPairs such
// pairs in the long window, and the share of them within AfSettings::nnTolerance of their
// mean higher by AfSettings::mostAboveChance than the share of the window's N-N intervals
// 2 to AfSettings::chanceSpan intervals apart that are (steadyByChance). In fibrillation
// the beats that are not premature follow no rhythm: an interval is no nearer the one just
// before it than one a few beats away, whatever the share (about a half on record 221). A
// steady rhythm between premature beats keeps its successive intervals together. Where
// nearly every pair is steady (a share of AfSettings::mostSteadyNn), the window is not
// fibrillation's either: there chance agrees as well (a sinus rhythm whose intervals are all
// alike), and fibrillation's share lies far below (docs/performance.md).
// While the pacemaker drives the ventricles (at least AfSettings::mostPaced of the last
// AfSettings::pacedBeats beats of any class paced), the ventricles' rhythm is not the atria's
// to read: a pacemaker competing with conducted beats makes the intervals irregular whatever
// the atria do, and the field labels such a stretch paced rhythm (the MIT-BIH reference's
// (P, over record 217's fibrillation beneath). So the long window is not fibrillation's
// there, and an episode going on ends at the pacing. Six of 32: far more than the occasional
// beat wrongly called paced brings, far fewer than a paced stretch shows even where many of
// its paced beats are not seen as paced (the middle of the shares that read alike on the
// records, docs/performance.md).
// A run confirmed within AfSettings::rejoinMs of the last episode's end continues that
// episode (the atria's mean value about its threshold for a few beats, a few regular
// windows, would otherwise split it, and the second part would need 30 s again). These
// settings were chosen by cross-validation as the others were.
// Single-threaded.
struct AfSettings {
    double nnTolerance = 0.12;    // of the pair's mean interval
    double mostAboveChance = 0.1; // steady share less steadyByChance's; above 1: never
    std::size_t chanceSpan = 64;  // intervals apart, at most, for steadyByChance
    double mostSteadyNn = 0.8;    // share of steady N-N pairs alone; above 1: never
    std::size_t leastNnPairs = 8; // in the long window, for the shares to decide
    double rejoinMs = 10000;      // a run confirmed within this of the last episode's end (below 0:
                                  // never) continues that episode
    double mostPaced = 0.1875;    // share of paced beats among the last pacedBeats; above 1: never
    std::size_t pacedBeats = 32;  // beats of any class, kept or not
};

// The share of steady pairs that chance gives a window's N-N intervals: of every two of them
// 2 to `span` intervals apart (not next to each other), the share within `tolerance` of
// their mean. `intervalsMs` are the window's intervals, oldest first; `nnPairs` says of each
// whether an N-N pair ends there (-1 none, 0 unsteady, 1 steady; that interval and the one
// before it are then N-N). None where no two N-N intervals are within `span`.
std::optional<double> steadyByChance(const std::deque<double>& intervalsMs,
                                     const std::deque<signed char>& nnPairs, double tolerance,
                                     std::size_t span);

class AfTracker {
public:
    using Settings = AfSettings;
    explicit AfTracker(Settings settings = {}) : settings(settings) {}

    static constexpr std::size_t kWindow = 12;
    static constexpr double kThreshold = -1.4;
    static constexpr std::size_t kEndAfter = 6;
    static constexpr std::size_t kLongWindow = 128;
    static constexpr std::size_t kLongEndAfter = kLongWindow / 4;
    static constexpr std::size_t kAtrialBeats = 16;
    static constexpr double kMostPWave = 0.4;
    static constexpr double kMostOrganisation = 0.45;

    struct Episode {
        double startMs = 0;
        double endMs = 0;
        std::size_t beats = 0;
    };

    // A beat at `timeMs` of class `type` (RhythmBeat's, kNoClass for none) ending an interval
    // of `intervalMs` (none: a run's first beat, which begins the windows anew and ends any
    // episode), with its P-wave presence `pWave` and atrial organisation `organisation` (NaN
    // for none).
    void beat(double timeMs, std::optional<double> intervalMs, char type = RhythmBeat::kNoClass,
              float pWave = std::numeric_limits<float>::quiet_NaN(),
              float organisation = std::numeric_limits<float>::quiet_NaN());
    void clear();
    // The episode going on, if any (it may be shorter than an event's 30 s yet).
    std::optional<Episode> episode() const { return confirmed ? run : std::nullopt; }

private:
    // The N-N pairs of the long window steadier than chance (the atria's own rhythm
    // between premature beats), where enough are there to say.
    bool steadyBetweenPremature() const;
    // Enough of the recent beats paced that the ventricles' rhythm is the pacemaker's.
    bool pacing() const;
    void countPaced(bool isPaced);

    std::deque<double> intervals, times; // of the short window, oldest first
    std::deque<double> longWindow;       // the last kLongWindow intervals kept
    std::deque<float> pWaves;            // of the last kAtrialBeats kept beats (NaN: none)
    std::deque<float> organisations;     // likewise, their atrial organisation
    std::deque<bool> paced;              // of the last settings.pacedBeats beats: paced
    std::size_t pacedCount = 0;          // of them, paced
    // For each interval of longWindow: -1 no N-N pair ends there, 0 an unsteady one, 1 steady.
    std::deque<signed char> nnPairs;
    std::optional<double> lastNn; // the last kept interval, if between two N beats
    Settings settings;
    std::optional<Episode> run;       // of irregular windows, going on
    bool confirmed = false;           // the run is fibrillation
    std::size_t regularWindows = 0;   // in a row, since the last irregular one
    std::size_t notRandomWindows = 0; // long windows in a row, since the last random one
    std::optional<double> lastEndMs;  // of the last episode that ended
    std::optional<Episode> last;      // that episode, since the run's first beat
    char previousType = RhythmBeat::kNoClass;
};

} // namespace rhythm
