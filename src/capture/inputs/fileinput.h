#pragma once

#include "capture/core/result.h"
#include "capture/core/samplereader.h"
#include "capture/records/record.h"
#include "capture/records/recordoptions.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace capture {

// Says a problem that does not stop the input (a record that clips), once, on the thread
// that reads; the caller chooses where it goes.
using InputWarning = std::function<void(const std::string& text)>;

// Opens a file input, its reader chosen by the file's content: libsndfile first, for
// audio (WAV, FLAC, ...); when libsndfile cannot decode it, a record, reading the channel
// `channel` names ("" for the first ECG lead): an EDF, EDF+, BDF or BDF+ file through
// libedf, a WFDB record (its header, or its name without ".hea") through our own reader,
// and what else libbiosig reads (GDF, SCP-ECG, HL7aECG, ...) through libbiosig in a child
// process. A file whose first bytes are a sound format's is not taken for a record. The
// error names the file and why: not a regular file, a record that cannot be read, a
// missing channel, a WFDB signal file named in place of its header, or a file no reader
// knows.
// The file as a record, whatever it is: a record of the field's formats as
// openFileInput() chooses its reader, an audio file as a record of one channel
// (audioRecord()).
Result<std::unique_ptr<Record>> openInputRecord(const std::string& path,
                                                const RecordOptions& records = {});

Result<std::unique_ptr<SampleReader>> openFileInput(const std::string& path,
                                                    const std::string& channel = {},
                                                    const InputWarning& warning = {},
                                                    const RecordOptions& records = {});

// Every file an input is read from, as paths: a record's header, signal files, segments
// and annotation file; the file itself for audio, or for a file that cannot be read.
std::vector<std::string> inputFilesOf(const std::string& path, const RecordOptions& records = {});

// A record's reference beats: their times in seconds from its start, ascending, and where
// they come from ("'100.atr'", "the annotations of 'x.edf'").
struct ReferenceBeats {
    std::vector<double> times;
    std::string source;
    // The episodes of ventricular flutter or fibrillation its annotations mark, from a `[`
    // to the next `]` (one left open ends with the record), in seconds: a beat-by-beat
    // score leaves them out.
    std::vector<std::pair<double, double>> flutter;
    double frameRate = 0; // the record's frames a second (Record::frameRate())
    double seconds = 0;   // the record's length
};

// The reference beats the file carries (BiosigRecord::referenceBeats()); an error naming
// the file when it carries none, is audio, or cannot be read.
Result<ReferenceBeats> fileReferenceBeats(const std::string& path,
                                          const RecordOptions& records = {});

// What --list-channels prints for the file, or the reason it cannot.
Result<std::string> listFileChannels(const std::string& path, const RecordOptions& records = {});

} // namespace capture
