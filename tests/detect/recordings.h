#pragma once

// The shared real recordings, for the detector's regression test and bench/qrsscore: the
// one place that reads them (through capture::FileReader, the project's own reader).

#include "scoring/scoring.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace detect::test {

// The folder of the recordings: $HM_ECG_DIR, else ../shared/ecg beside $HM_SOURCE_DIR,
// else beside `sourceDir`; "" when there is none.
std::string recordingsFolder(const std::string& sourceDir = "");

struct RecordingBeats {
    std::vector<std::uint64_t> plain;     // R peaks, in 44,100 Hz samples
    std::vector<std::uint64_t> acCoupled; // the same through a 20 Hz AC coupling
    std::uint64_t samples = 0;            // 44,100 Hz samples read
};

// Reads an audio file as 44,100 Hz 16-bit mono (resampled as the program would) and runs
// one detector on it and another on it AC-coupled, reading the file once; the end of the
// file finishes them. nullopt, with *error saying why, when it cannot be read.
std::optional<RecordingBeats> detectInRecording(const std::string& path, std::string* error);

// The reference beats of NAME.csv (time_s,symbol), seconds.
std::optional<std::vector<double>> referenceBeats(const std::string& path, std::string* error);

// Beats in the first 6 s, detected or reference, are not scored (the detector learns).
constexpr double kScoredFrom = 6.0;

// Detected beats against reference beats: matched within 150 ms, each at most once.
scoring::Score scoreBeats(const std::vector<std::uint64_t>& peaks,
                          const std::vector<double>& reference);

} // namespace detect::test
