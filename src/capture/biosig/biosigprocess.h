#pragma once

#include "capture/records/record.h"

#include <cstddef>
#include <memory>
#include <string>

namespace capture {

// How the libbiosig reader runs: in a child process of its own, since libbiosig crashes,
// aborts or takes all memory on damaged GDF, SCP-ECG and HL7aECG files. `program` is the
// child's executable, heart-monitor-biosig (findBiosigChild() in biosigprogram.h); it
// alone links libbiosig, so the monitor maps none of its libraries. Past `memoryBytes` of
// memory or `seconds` for any answer (the header, or a block of values) the child is
// killed and the record fails.
struct BiosigChild {
    std::string program;
    std::size_t memoryBytes = std::size_t(256) << 20;
    double seconds = 20;
};

// A record libbiosig reads (GDF, SCP-ECG, HL7aECG, MFER, ...), its header read by a child
// process and each channel opened streamed by a child of its own. Before any child, the
// file is checked: a sound file (by its magic number), an SCP-ECG or GDF file whose own
// lengths or checksums do not match it, and an Alpha-Trace file are refused. Fails with
// ErrorCode::Unreadable and a reason naming the file: the check's, libbiosig's, or "its
// reader failed (killed by signal 11, SIGSEGV)" and the like. *unknownFormat, when given,
// tells whether libbiosig does not know the format at all.
Result<std::unique_ptr<Record>> openBiosigRecord(const std::string& path, const BiosigChild& child,
                                                 bool* unknownFormat = nullptr);

} // namespace capture
