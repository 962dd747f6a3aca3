#pragma once

#include "capture/edf/edflayout.h"
#include "capture/records/record.h"

#include <cstdint>
#include <vector>

namespace capture {

// Silence before a data record of an EDF+D file: the record's index, the gap's length.
struct EdfGap {
    std::int64_t record = 0;
    double seconds = 0;
};

// What an EDF+ or BDF+ file's annotation signals hold, read here in pieces of the file
// (libedf's list of them takes some 560 bytes an annotation, all at once, before it can be
// bounded).
struct EdfAnnotations {
    std::vector<RecordAnnotation> annotations; // in time order, from the first sample
    bool cut = false;                          // there were more than asked for
    std::vector<EdfGap> gaps;                  // for a discontinuous file
};

// The most annotations kept (a day of beats is some 120,000), and the most gaps.
inline constexpr std::size_t kEdfMostAnnotations = 2'000'000;
inline constexpr std::size_t kEdfMostGaps = 1'000'000;
// The most silence the gaps may add up to: a week.
inline constexpr double kEdfMostGapSeconds = 7 * 24 * 3600;

// Every data record's annotations, their onsets counted from the first record's own
// (its time-keeping annotation). For a discontinuous file, each record's onset must be
// given and the records in time order, and where one starts after the one before ends
// there is a gap. The reason, when it fails, names no file.
Result<EdfAnnotations> readEdfAnnotations(int fd, const EdfLayout& layout,
                                          std::size_t most = kEdfMostAnnotations);

} // namespace capture
