#pragma once

#include "capture/core/result.h"
#include "capture/core/samplereader.h"
#include "capture/records/recordoptions.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace capture {

// Says a problem that does not stop the input (a record that clips), once, on the thread
// that reads; the caller chooses where it goes.
using InputWarning = std::function<void(const std::string& text)>;

// Opens a file input, its reader chosen by the file's content: libsndfile first, for
// audio (WAV, FLAC, ...); when libsndfile cannot decode it, libbiosig (a WFDB record named
// by its .hea, EDF, EDF+, BDF, GDF, SCP-ECG, HL7aECG, ...), reading the channel `channel`
// names ("" for the first ECG lead). The error names the file and why: not a regular file,
// a record libbiosig cannot read, a missing channel, or a file neither reader knows.
Result<std::unique_ptr<SampleReader>> openFileInput(const std::string& path,
                                                    const std::string& channel = {},
                                                    const InputWarning& warning = {},
                                                    const RecordOptions& records = {});

// A record's reference beats: their times in seconds from its start, ascending, and where
// they come from ("'100.atr'", "the annotations of 'x.edf'").
struct ReferenceBeats {
    std::vector<double> times;
    std::string source;
};

// The reference beats the file carries (BiosigRecord::referenceBeats()); an error naming
// the file when it carries none, is audio, or cannot be read.
Result<ReferenceBeats> fileReferenceBeats(const std::string& path,
                                          const RecordOptions& records = {});

// What --list-channels prints for the file, or the reason it cannot.
Result<std::string> listFileChannels(const std::string& path, const RecordOptions& records = {});

} // namespace capture
