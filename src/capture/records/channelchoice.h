#pragma once

#include "capture/records/record.h"

#include <string>

namespace capture {

// The channel `choice` names (--channel): a number from 1, else a label (in any case,
// spaces around it ignored); "" for the first channel labelled like an ECG lead, else the
// first. Fails naming the record and its channels when there is no such channel.
Result<int> chooseChannel(const Record& record, const std::string& choice);

// What --list-channels prints for a record: a heading, then one line per channel
// ("  1  MLII  360 Hz  mV"), the default channel marked. Ends with a newline.
std::string formatChannelList(const Record& record);

// Whether a channel's label names an electrocardiogram lead ("ECG II", "MLII", "V5").
bool isEcgLabel(const std::string& label);

// Whether an annotation's text names a beat: a WFDB beat symbol (N, V, L, R, A, ...) or
// text starting with "beat", "QRS" or "R peak" (in any case).
bool isBeatAnnotation(const std::string& text);

// A voltage unit's size in volts: "uV" (µ as "u" or in UTF-8 or Latin-1), "mV", "V",
// "nV"; 0 when it is no voltage.
double voltsOf(const std::string& unit);

} // namespace capture
