#pragma once

#include "capture/core/result.h"
#include "capture/records/record.h"

#include <string>

namespace capture {

// The record as EDF+ (continuous) through libedf: every channel at its own rate, in data
// records of 1 s where the rates allow, else of the shortest whole number of seconds (up
// to 60) that holds a whole number of every channel's samples; 16-bit digital values over
// a physical range that holds both the header's range and every value (a value the record
// has not, NaN, as the one before it); the record's annotations as EDF+ annotations (their
// text cut to the 40 bytes libedf writes). The written file is read back before it takes
// the output's name. Fails naming the output and why, or with the record's error.
Status writeEdfPlus(Record& record, const std::string& output);

} // namespace capture
