#pragma once

// PhysioNet's WFDB records (a .hea header, its .dat signal files, its .atr annotations),
// read with our own code: single and multi-segment records, every storage format (FLAC
// through libFLAC), each channel streamed in blocks from its file.

#include "capture/records/record.h"

#include <memory>
#include <optional>
#include <string>

namespace capture::wfdb {

// Opens the record of the header at `headerPath`, its reference beats and annotations
// from the annotation file of that name beside it ("atr": 100.atr). Fails naming the file
// and the reason when the header does not fit the format, a data file is missing or
// shorter than the header's samples need (or a FLAC file's channels or length do not
// fit), or the annotation file is damaged; a missing annotation file gives no beats,
// unless an annotator other than "atr" was asked for.
Result<std::unique_ptr<Record>> openWfdbRecord(const std::string& headerPath,
                                               const std::string& annotator = "atr");

// Whether the file's text starts, after comments, with a WFDB record line (a record name,
// an optional /segments, a number of signals, and the optional frequency, samples, time
// and date): cheap, reads at most 4 KiB, whatever the file's name.
bool looksLikeWfdbHeader(const std::string& path);

// The header of a record named without it: "X.hea" for "X", "X.dat" or "X.hea", when
// that file is there.
std::optional<std::string> wfdbHeaderFor(const std::string& path);

} // namespace capture::wfdb
