#pragma once

// What libbiosig does not check in a WFDB record before it reads it: that the header's
// data files are there, whole. libbiosig loads a record's samples at once from the sizes
// the header gives, and reads past the end of what it loaded when a data file is missing
// or short; so a record is checked here first.

#include "capture/core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace capture {

struct WfdbSignal {
    std::string file;            // the data file, as the header names it
    int format = 0;              // 212, 16, ...
    std::optional<int> checksum; // the 16-bit sum of its samples, when the header gives it
    std::optional<int> initial;  // its first sample, when given
    std::string description;     // the label
};

struct WfdbHeader {
    std::string record;
    double rate = 250;                    // frames per second (WFDB's default)
    std::optional<std::uint64_t> samples; // per signal
    std::vector<WfdbSignal> signals;
};

// Whether the file is to be read as a WFDB header: its name ends in .hea, or it is text
// whose first line that is not a comment names a record and gives a number of signals.
bool looksLikeWfdbHeader(const std::string& path);

// Reads the header and checks each data file: there, a regular file, and as long as the
// header's samples need. The error names the header and the file, and says why.
Result<WfdbHeader> checkWfdbRecord(const std::string& path);

} // namespace capture
