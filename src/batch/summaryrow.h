#pragma once

#include "analysis/analysis.h"

#include <string>
#include <string_view>

namespace batch {

// The summary of an analysed file: one CSV row under the header
//   file,status,seconds,beats,mean_rate,beat_log,reference_beats,sensitivity,positive_predictivity
// status "ok", or "failed" when anything went wrong (the reason is on standard error);
// seconds the length analysed; mean_rate the rate of the mean interval (60,000 / the mean
// R-R interval in ms, per minute);
// beat_log the file the beat log went to, if any. The columns after beat_log are the
// scores against the file's reference beats, empty where it has none. Texts are quoted
// where CSV needs it. Each line ends in '\n'.
std::string summaryHeader();

// `totals` is nullptr for a file whose analysis could not start.
std::string summaryRow(const std::string& file, bool ok, const std::string& beatLog,
                       const analysis::Totals* totals);

// The length of the CSV record at the start of `text`, through the '\n' that ends it: a
// quoted field may hold commas, doubled quotes and line breaks (CR, LF), as RFC 4180 has
// them. 0 when `text` holds no whole record (it ends first, or a quote is left open or
// is followed by anything but a comma or the line's end).
std::size_t csvRecordLength(std::string_view text);

} // namespace batch
