#pragma once

#include "capture/core/result.h"
#include "capture/records/recordoptions.h"
#include "detect/beat.h"
#include "monitor/rhythmfeed.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace analysis {

// The QRS detector's beats in a file, found in one pass without the window: a record at
// its own rate is resampled once to the detector's working rate (300 Hz) and fed to it;
// a sound file (a channel at 7,350 Hz or more) goes, as live, at 44,100 Hz through the
// detector's own decimator. Either way the same samples give the same beats whether or not
// a window runs beside: a run with the window replays a record's (replayingsource.h), and
// runs the detector on a sound file's stream itself (monitor::DetectingSource), whose cut
// into blocks changes no beat.
struct BeatPass {
    // The beats: R peaks in 44,100 Hz samples from the input's first, and classes
    // (detect::Beat), in order; those the end settles (QrsDetector::finish()) included.
    std::vector<detect::Beat> peaks;
    double rate = 0;          // the channel's own rate, samples a second
    std::uint64_t values = 0; // the channel's values read
    capture::Status end;      // how the reading ended: an error naming the file, or ok
    bool workingRate = false; // fed at the working rate (else at 44,100 Hz)
    double seconds() const { return rate > 0 ? double(values) / rate : 0; }
    // The length of the 44,100 Hz stream a window plays of the same channel.
    std::uint64_t soundSamples() const;
};

// Opens `file` (its channel `channel`, "" for the first ECG lead) and finds its beats, or
// an error naming the file when it cannot be opened. A file read only in part is not an
// error here: `end` says why it ended, and the beats are those of the part read. Warnings
// of the reading (an offset taken away, a clip) go to `warning`, once each. With
// `recordsOnly`, a sound file is not read: its pass has no beats and workingRate false.
// Without `atria` the beats carry no atrial measures (only the rhythm's fibrillation and
// the annotations' numbers use them): the same beats and classes, at less cost.
capture::Result<BeatPass> findBeats(const std::string& file, const std::string& channel,
                                    const capture::RecordOptions& records,
                                    const std::function<void(const std::string&)>& warning,
                                    bool recordsOnly = false, bool atria = true);

// A beat's R peak as seconds in the signal, computed as the window's signal_ms / 1000, so
// that either gives the very same number.
inline double peakSeconds(std::uint64_t peak)
{
    return double(peak) * 1000.0 / 44100.0 / 1000.0;
}

// How many of the pass's first beats the window shows: those settled by its last refresh
// (the beats of the run, as feedRhythm() counts them).
std::size_t beatsShown(const BeatPass& pass);

// The rhythm's beats and warnings of a run without the window, as the window's events
// would have fed them (RhythmFeed): each beat shown at the first 50 ms refresh after it is
// settled (300 ms after its R peak at the latest, or the input's end; one settled after
// the last refresh is not shown, as the window ends there), with the averaged
// rate the window shows, and the watchdog's "no beat" 3 s after the start or the last
// beat, and every 3 s after while none comes, until the end. Returns how many beats were
// shown: the first of `peaks`, the beats of the run.
std::size_t feedRhythm(const BeatPass& pass, monitor::RhythmFeed& rhythm);

} // namespace analysis
