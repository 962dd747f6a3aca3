#pragma once

// A WFDB header as text: the record line, its signals (or, for a multi-segment record,
// its segments), read without touching any file, so that a damaged header is refused
// before anything is opened or allocated from it.

#include "capture/core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace capture::wfdb {

// Bounds on what a header may ask for: well above any real record, low enough that no
// size computed from them overflows 64 bits (frames x samples per frame x 4 bytes).
constexpr int kMostSignals = 4096;
constexpr int kMostSegments = 100000;
constexpr std::int64_t kMostSamples = std::int64_t(1) << 40; // per signal
constexpr int kMostSamplesPerFrame = 1000;                   // per signal
constexpr std::int64_t kMostHeaderBytes = 4 << 20;

struct Signal {
    std::string file; // the data file, as the header names it
    int format = 0;   // 212, 16, ...; 0: a null signal, nothing stored
    int samplesPerFrame = 1;
    std::int64_t skew = 0;       // frames of this signal stored before its sample 0
    std::int64_t byteOffset = 0; // bytes before the group's first sample
    double gain = 200;           // adu per unit; the header's 0 or none is 200
    bool uncalibrated = false;   // the header gave no gain (or 0)
    std::int64_t baseline = 0;   // adu of 0 units; the ADC zero when not given
    std::string units = "mV";
    int resolution = 12; // ADC bits, the format's default when not given
    std::int64_t adcZero = 0;
    std::int64_t initial = 0;    // the first sample (format 8's start); the ADC zero when absent
    std::optional<int> checksum; // the 16-bit sum of all its samples
    std::int64_t blockSize = 0;
    std::string description; // the label; may be empty
};

struct Segment {
    std::string name; // "~" for a null segment: a gap, no files
    std::int64_t samples = 0;
};

struct Header {
    std::string name;
    std::optional<int> segmentCount; // set for a multi-segment record
    int signalCount = 0;
    double frequency = 250; // frames per second
    double counterFrequency = 250;
    double baseCounter = 0;
    std::optional<std::int64_t> samples; // frames; absent or 0 in the header: not given
    std::string baseTime, baseDate;
    std::vector<Signal> signals;   // single-segment records
    std::vector<Segment> segments; // multi-segment records
    std::vector<std::string> info; // the comment lines' text after '#'
};

// Parses a header's text; `file` names it in the errors ("WFDB header '100.hea', line 2:
// its gain '2x0' is not a number.").
Result<Header> parseHeader(const std::string& text, const std::string& file);

// Whether text starts, after comments and blank lines, with a line that follows the
// record line's grammar (name, optional /segments, signals, frequency, samples, time,
// date).
bool looksLikeRecordLine(const std::string& text);

// The bytes `samples` samples (all signals of a group, in storage order) take in
// `format`, and the samples that `bytes` hold; for the formats stored sample by sample.
std::int64_t bytesForSamples(int format, std::int64_t samples);
std::int64_t samplesInBytes(int format, std::int64_t bytes);
// Whether the format is one of WFDB's; and whether it is a FLAC one.
bool isKnownFormat(int format);
bool isFlacFormat(int format);

} // namespace capture::wfdb
