#pragma once

#include "capture/core/result.h"
#include "capture/records/record.h"

#include <memory>
#include <string>

namespace capture {

// Whether the file is of the EDF family by what the format requires of its fixed
// 256-byte header: the version "0" and seven spaces (EDF, EDF+) or "\xff" "BIOSEMI" (BDF,
// BDF+), and a header length that is 256 bytes for each signal and one more. Nothing else
// of the header (a patient field "12345" that reads like a WFDB record line) decides.
bool looksLikeEdf(const std::string& path);

// An EDF, EDF+, BDF or BDF+ file as a Record, through libedf; a discontinuous EDF+D or
// BDF+D file (which libedf refuses) is read from its own layout, each gap between data
// records as silence of its length, said once in notices(). Annotations are EDF+'s, at
// most a few million of them (more are said in notices() and left out). Fails with
// ErrorCode::Unreadable and a reason naming the file.
Result<std::unique_ptr<Record>> openEdfRecord(const std::string& path);

} // namespace capture
