/*
 * Reads the annotation signals of a whole file in one pass, a piece of many data records at a
 * time. Each record's time-keeping annotation gives its onset; the first onset becomes time zero
 * for the annotations, and in a discontinuous file each onset is compared with the end of the
 * record before to find gaps. A file that is not EDF+ or BDF+ gives an empty result, not an error.
 */
#include "capture/edf/edfannotations.h"

#include "capture/edf/tal.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unistd.h>

namespace capture {

namespace {

// Onsets closer than EDFlib's resolution of annotations (100 us) are the same time.
constexpr double kSameTime = 1e-4;

// Whole data records read at a time, about 1 MiB of them.
constexpr std::int64_t kReadBytes = 1 << 20;

// libedf's longest annotation text.
constexpr std::size_t kLongestText = 512;

} // namespace

Result<EdfAnnotations> readEdfAnnotations(int fd, const EdfLayout& layout, std::size_t most)
{
    EdfAnnotations out;
    if (!layout.plus)
        return out;
    // At least one record, however large: records of 30,000 bytes are read 34 at a time, one of
    // 3,000,000 bytes alone.
    const std::int64_t perRead = std::max<std::int64_t>(1, kReadBytes / layout.recordBytes);
    std::vector<char> buffer(std::size_t(perRead * layout.recordBytes));
    std::optional<double> first; // the first record's onset
    double previous = 0;         // the onset of the record before
    double silence = 0;          // of the gaps so far
    for (std::int64_t at = 0; at < layout.records; at += perRead) {
        const std::int64_t count = std::min(perRead, layout.records - at);
        const auto bytes = std::size_t(count * layout.recordBytes);
        const ssize_t got =
            ::pread(fd, buffer.data(), bytes, off_t(layout.headerBytes + at * layout.recordBytes));
        if (got != ssize_t(bytes))
            return Error{ErrorCode::Unreadable,
                         "its data record " + std::to_string(at + 1) + " cannot be read."};
        for (std::int64_t r = 0; r < count; ++r) {
            const std::int64_t record = at + r;
            const char* data = buffer.data() + r * layout.recordBytes;
            std::optional<double> onset;
            bool keeping = true; // the record's first annotation signal keeps its time
            for (const EdfSignalLayout& s : layout.signals) {
                if (!s.annotations)
                    continue;
                const std::string_view tals(data + s.offset, std::size_t(s.samples) *
                                                                 std::size_t(layout.sampleBytes()));
                // The callback runs for each annotation in the signal. Only the first time-keeping
                // one in the record's first annotation signal sets the onset; if it carries text
                // as well, it is also kept as an annotation.
                readTals(tals, [&](double when, std::string_view text, bool timekeeping) {
                    if (timekeeping && keeping && !onset) {
                        onset = when;
                        if (record == 0)
                            first = when;
                        if (text.empty())
                            return;
                    }
                    if (text.empty())
                        return;
                    if (out.annotations.size() >= most) {
                        // Reading goes on past the limit, because the gaps of later records are
                        // still needed.
                        out.cut = true;
                        return;
                    }
                    // With a first onset of 0.5 s, an annotation at 10.5 s is kept at 10 s.
                    out.annotations.push_back(
                        {when - first.value_or(0), std::string(text.substr(0, kLongestText))});
                });
                keeping = false;
            }
            // Settled after the first record, so a later record's onset never becomes time zero.
            if (!first)
                first = 0; // no onset of its own: the file's start
            if (!layout.discontinuous)
                continue;
            if (!onset)
                return Error{ErrorCode::Unreadable,
                             "its data record " + std::to_string(record + 1) +
                                 " gives no onset (its time-keeping annotation)."};
            if (record > 0) {
                // With 1 s records, a record at 4 s followed by one at 7.5 s leaves a gap of 2.5
                // s. A difference of up to kSameTime either way counts as none.
                const double gap = *onset - (previous + layout.recordSeconds);
                if (gap < -kSameTime)
                    return Error{ErrorCode::Unreadable,
                                 "its data record " + std::to_string(record + 1) +
                                     " starts before the one before it ends."};
                if (gap > kSameTime) {
                    if (out.gaps.size() >= kEdfMostGaps)
                        return Error{ErrorCode::Unreadable, "it has more than " +
                                                                std::to_string(kEdfMostGaps) +
                                                                " gaps between its data records."};
                    // Stored under the record that follows the gap, in rising order, so a reader
                    // can walk the list with a single index beside its records.
                    out.gaps.push_back({record, gap});
                    silence += gap;
                    if (silence > kEdfMostGapSeconds)
                        return Error{ErrorCode::Unreadable,
                                     "the gaps between its data records add up to more than "
                                     "a week."};
                }
            }
            // The onset as given, not a running sum of durations, so tolerated differences do not
            // build up.
            previous = *onset;
        }
    }
    // Records and signals need not list annotations by time; stable, so those with equal onsets
    // keep their order in the file.
    std::stable_sort(
        out.annotations.begin(), out.annotations.end(),
        [](const RecordAnnotation& a, const RecordAnnotation& b) { return a.onset < b.onset; });
    return out;
}

} // namespace capture
