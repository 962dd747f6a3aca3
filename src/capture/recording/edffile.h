#pragma once

#include "capture/core/result.h"
#include "capture/core/sampleformat.h"
#include "capture/recording/recordingfile.h"

#include <memory>
#include <string>

namespace capture {

// A recording as EDF+ (continuous, "EDF+C"), written with EDFlib (libedf), the library
// EDFbrowser itself reads and writes with:
// - one signal, "ECG", decimated from 44,100 Hz to 500 Hz (Decimator): the rate of
//   diagnostic electrocardiographs, whose band ends at 150 Hz; the decimation's low-pass
//   is flat to 150 Hz and 3 dB down at 200 Hz; an hour takes about 12 MB where 44,100 Hz
//   would take 318 MB;
// - data records of 0.1 s (50 samples), so that the last one, padded with zeros, adds at
//   most 0.1 s, with two annotation signals: room for 20 annotations a second, more than
//   any heart rate gives;
// - the samples as EDF's 16-bit digital values, the sound card's own numbers, mapped to
//   physical values by the program's one rule (kMicrovoltsPerSample): a count is
//   0.152587890625 uV, so 1 mV is 6,553.6 counts and the physical range -5000 to
//   4999.847 uV (full scale, +-5 mV; EDF's 8 characters hold the maximum to a thousandth,
//   which readers' rounding turns back into the count exactly). The sound card and the
//   amplifier before it decide what a count truly is; the rule makes a recording read
//   back here give its own samples;
// - the start as the file's start date and time (the computer's local time: EDF has no
//   time zone) to the second (see setUp for why not finer); the program as the equipment
//   and the input and filters after it in the recording field, as far as its 80
//   characters go; the input in full in the signal's transducer field, and the filters,
//   with the decimation's low-pass, in its prefilter field ("HP:0.5Hz N:50Hz LP:200Hz");
// - each annotation (a beat, a no-beat warning) at its time to 0.1 ms, written into the
//   file when it is closed (EDFlib keeps them until then).
//
// Each data record is checked on the disk as it is written (EDFlib flushes each one but
// does not say when a write failed): a file that stops growing has failed, with the
// system's reason ("No space left on device"). It is then closed as it stands: its
// header's count of records and its length are set to the whole records on the disk, so
// EDF readers open it. The header's count is kept up to date while it records, too, so a
// file the program could not close holds its samples, though not its annotations.
//
// Used by one thread at a time; EDFlib's table of open files is shared by all of them,
// under a lock of this file's own.

inline constexpr int kEdfSampleRate = 500;      // Hz
inline constexpr int kEdfRecordSamples = 50;    // a data record: 0.1 s
inline constexpr int kEdfAnnotationSignals = 2; // each holds one annotation a record
inline constexpr double kEdfMicrovoltsPerCount = kMicrovoltsPerSample;

// Creates the EDF+ file, never over one that exists (ErrorCode::AlreadyExists).
Result<std::unique_ptr<RecordingFile>> createEdfFile(const std::string& path,
                                                     const RecordingInfo& info);

} // namespace capture
