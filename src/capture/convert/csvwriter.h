#pragma once

#include "capture/core/result.h"
#include "capture/records/record.h"

#include <string>

namespace capture {

// The record's channels as CSV: a heading row "time_s" and the channels' labels ("signal
// N" for one without), then a row for each sample at the fastest channel's rate, a slower
// channel's value repeated as WFDB's rdsamp -H does (row i holds its sample
// floor(i * rate / fastest rate)), and an empty field where a channel has ended or has no
// value (NaN). Values in the channels' units with as many decimals as their quantisation
// step needs to give back the same quantised value (17 significant digits where the step
// is not known); the time to the microsecond. Read and written in blocks. Fails naming
// the output, or with the record's error.
Status writeCsv(Record& record, const std::string& output);

} // namespace capture
