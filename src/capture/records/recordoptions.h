#pragma once

#include <string>

namespace capture {

// How a run reads records: decided where the run starts and handed down to every reader it
// opens.
struct RecordOptions {
    // A WFDB record's reference annotations: the file of this annotator beside the header.
    std::string annotator = "atr";
    // The executable that reads, in a child process, the formats only libbiosig reads (the
    // program itself); "" where the run has none, and those formats are then refused.
    std::string childProgram;

    bool operator==(const RecordOptions&) const = default;
};

} // namespace capture
