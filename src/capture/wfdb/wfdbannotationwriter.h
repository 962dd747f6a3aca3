#pragma once

// Writing MIT-format annotation files (RECORD.qrs) that any WFDB tool reads: the beats a
// detector found, each a beat annotation at its sample with its class's code.

#include <cstdint>
#include <string>
#include <vector>

namespace capture::wfdb {

// The bytes of an annotation file with one NORMAL (N, code 1) annotation at each sample
// (frames from the record's start, at the record's own frame rate; ascending, none
// negative). Each annotation is a 16-bit word, least significant byte first: its code in
// the top 6 bits and its time from the previous annotation in the low 10; an interval
// above 1023 goes before it in a SKIP (code 59) followed by the interval as a 32-bit
// PDP-11 long (its high 16-bit word first), the annotation word then holding 0. Subtype
// and channel stay 0, so no SUB or CHN word is needed (the number: see the last overload).
// Two zero bytes end the file.
std::string beatAnnotationFile(const std::vector<std::int64_t>& samples);

// The same with each beat's own code (WFDB's: 1 NORMAL, 5 PVC, ...), codes[i] for
// samples[i]; a beat without a code (codes shorter than samples) is NORMAL.
std::string beatAnnotationFile(const std::vector<std::int64_t>& samples,
                               const std::vector<int>& codes);

// The same with each beat's NUM field, nums[i] for samples[i] (-128 to 127; 0 where nums
// is shorter): a NUM word (code 60, the value's low 10 bits) follows a beat whose number
// differs from the one before's, as WFDB's putann writes it (the field carries over).
std::string beatAnnotationFile(const std::vector<std::int64_t>& samples,
                               const std::vector<int>& codes, const std::vector<int>& nums);

// The code of a beat class in WFDB's symbols: N NORMAL (1), S SVPB (9), V PVC (5), / PACE
// (12), Q UNKNOWN (13); any other (the classic detector's beats, which have none) NORMAL.
int beatCode(char symbol);

} // namespace capture::wfdb
