#pragma once

#include "capture/core/result.h"
#include "capture/recording/recordingstorage.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace capture {

// The file of a recording, chosen by the name's extension (in any case):
// - .wav or .flac: a sound file written with libsndfile, 44,100 Hz mono 16-bit PCM. A WAV
//   is written as RF64 that libsndfile downgrades to a RIFF/WAVE file while it stays under
//   4 GiB (about 13 h 31 min), given a plain PCM format chunk when it is closed: past that
//   a RIFF header's 32-bit sizes would wrap, so a longer one is RF64, whose ds64 chunk
//   holds the 64-bit sizes;
// - .edf: EDF+ with the beats as annotations (edffile.h).
// Used by one thread at a time.

// libsndfile's format for the name's extension; std::nullopt for any other (.edf too).
std::optional<int> recordingFormat(const std::string& path);

// Whether the name ends in .edf (in any case): an EDF+ recording.
bool isEdfPath(const std::string& path);

// At start-up: whether recordings can be made under this name (a .wav, .flac or .edf name
// in a folder that exists and is writable); if not, the reason for the user.
Status checkRecordPath(const std::string& path);

// The name of the n-th file of a recording: path itself for 1, then "-2", "-3" ... before
// the extension ("rec.wav", "rec-2.wav").
std::string numberedPath(const std::string& path, int n);

// What a recording file says of itself besides its samples.
struct RecordingInfo {
    std::chrono::system_clock::time_point start; // the date, and in the comment
    std::string software;                        // the program and its version
    std::string comment;                         // added to the comment after the start
    // For an EDF+ file's own fields: the input's name ("demo", a device) and the filters
    // in EDF's notation ("HP:0.5Hz N:50Hz"; "" for none).
    std::string input{};
    std::string prefilter{};
};

// A mark in a recording, at a time of its signal: a beat, a no-beat warning. Only an EDF+
// file keeps them; a sound file has no place for them.
struct Annotation {
    double onsetSeconds = 0; // from the file's first sample
    std::string text;        // UTF-8
};

// The start time as the file's date: UTC, ISO 8601, to the millisecond
// ("2024-05-01T10:34:56.123Z").
std::string isoTime(std::chrono::system_clock::time_point time);

class RecordingFile {
public:
    // Creates the file, never over one that exists: ErrorCode::AlreadyExists when there
    // is one, otherwise the reason it could not be made.
    static Result<std::unique_ptr<RecordingFile>> create(const std::string& path,
                                                         const RecordingInfo& info);
    // A sound file into any storage, in libsndfile's `format` (as recordingFormat() gives).
    static Result<std::unique_ptr<RecordingFile>> create(std::unique_ptr<RecordingStorage> storage,
                                                         int format, const RecordingInfo& info);
    virtual ~RecordingFile() = default; // closes
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Returns how many of the samples (44,100 Hz) the file took: once it stops taking them
    // (a full disk) error() says why, and samplesHeld() after close() what it holds.
    virtual std::size_t write(const std::int16_t* samples, std::size_t count) = 0;
    // Keeps a mark for the file, if it has a place for marks; written by close() at the
    // latest.
    virtual void annotate(const Annotation& annotation) { (void)annotation; }
    // Finishes the file (a WAV's header, a FLAC's last frame, an EDF's annotations).
    virtual Status close() = 0;
    // After close(): the samples (at 44,100 Hz) a reader finds in the file. After a failure
    // that can be fewer than write() took: a FLAC encoder holds up to a frame (4096
    // samples) before it writes them, an EDF file holds whole data records. A FLAC is
    // decoded to count them, and its header, which a failed close leaves without a length,
    // is given the count (rewritten in place, it needs no room on the disk). Reads the
    // whole of a FLAC: for the writer's thread.
    virtual std::uint64_t samplesHeld() = 0;
    const std::string& error() const { return lastError; }

protected:
    RecordingFile() = default;
    void failed(const std::string& reason); // keeps the first reason

private:
    std::string lastError;
};

} // namespace capture
