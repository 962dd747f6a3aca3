#pragma once

#include "analysis/analysis.h"

#include <string>

namespace batch {

// The summary of an analysed file: one CSV row under the header
//   file,status,seconds,beats,mean_rate,beat_log,reference_beats,sensitivity,positive_predictivity
// status "ok", or "failed" when anything went wrong (the reason is on standard error);
// seconds the length analysed; mean_rate per minute (60,000 / the mean R-R interval);
// beat_log the file the beat log went to, if any. The columns after beat_log are the
// scores against the file's reference beats, empty where it has none. Texts are quoted
// where CSV needs it. Each line ends in '\n'.
std::string summaryHeader();

// `totals` is nullptr for a file whose analysis could not start.
std::string summaryRow(const std::string& file, bool ok, const std::string& beatLog,
                       const analysis::Totals* totals);

} // namespace batch
