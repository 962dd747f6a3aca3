#pragma once

// The layout of an EDF or BDF file as its header gives it, read here (not through
// libedf) where libedf does not go: the data records of a discontinuous EDF+D file, and
// the annotation signals of any EDF+ file.

#include "capture/core/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

struct EdfSignalLayout {
    std::string label; // trimmed
    std::string unit;  // trimmed
    double physMin = 0, physMax = 0;
    int digMin = 0, digMax = 0;
    int samples = 0;          // in a data record
    std::int64_t offset = 0;  // of its first byte within a data record
    bool annotations = false; // an "EDF Annotations" / "BDF Annotations" signal
};

struct EdfLayout {
    bool bdf = false;           // 24-bit samples
    bool plus = false;          // EDF+ or BDF+
    bool discontinuous = false; // EDF+D or BDF+D
    std::int64_t headerBytes = 0;
    std::int64_t records = 0; // data records in the file
    double recordSeconds = 0; // a data record's duration
    std::int64_t recordBytes = 0;
    std::vector<EdfSignalLayout> signals;

    int sampleBytes() const { return bdf ? 3 : 2; }
};

// The most signals and the largest data record read here: libedf's own bounds.
inline constexpr int kEdfMostSignals = 640;
inline constexpr std::int64_t kEdfMostRecordBytes = 10 * 1024 * 1024;

// The header of the open file fd, checked against the file's size: every number in its
// place, digital ranges within EDF's 16 or BDF's 24 bits, and the data records filling
// the file after the header (libedf's checks). The reason, when it fails, names no file.
Result<EdfLayout> readEdfLayout(int fd);

// A field of the header as a number: spaces around it allowed, nothing else.
bool edfNumber(const char* field, std::size_t size, double& value);

} // namespace capture
