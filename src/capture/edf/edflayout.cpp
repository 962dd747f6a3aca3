#include "capture/edf/edflayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace capture {

namespace {

std::string trimmed(const char* field, std::size_t size)
{
    std::string s(field, size);
    const auto end = s.find_last_not_of(' ');
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s.substr(std::min(s.size(), s.find_first_not_of(' ')));
}

bool readAt(int fd, char* out, std::size_t size, std::int64_t at)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, off_t(at + std::int64_t(done)));
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

Error bad(const std::string& why)
{
    return Error{ErrorCode::Unreadable, why};
}

} // namespace

bool edfNumber(const char* field, std::size_t size, double& value)
{
    const std::string text = trimmed(field, size);
    if (text.empty() || text.find(' ') != std::string::npos)
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

Result<EdfLayout> readEdfLayout(int fd)
{
    char head[256];
    if (!readAt(fd, head, sizeof head, 0))
        return bad("it is shorter than an EDF header.");
    EdfLayout layout;
    if (std::memcmp(head,
                    "\xff"
                    "BIOSEMI",
                    8) == 0)
        layout.bdf = true;
    else if (std::memcmp(head, "0       ", 8) != 0)
        return bad("its header does not start as EDF's or BDF's.");
    const std::string reserved(head + 192, 5);
    layout.plus = reserved.starts_with(layout.bdf ? "BDF+" : "EDF+");
    layout.discontinuous = layout.plus && reserved[4] == 'D';

    double headerBytes = 0, records = 0, seconds = 0, signals = 0;
    if (!edfNumber(head + 184, 8, headerBytes) || !edfNumber(head + 236, 8, records) ||
        !edfNumber(head + 244, 8, seconds) || !edfNumber(head + 252, 4, signals))
        return bad("a number of its header is not a number.");
    if (signals < 1 || signals > kEdfMostSignals || signals != std::floor(signals))
        return bad("its header gives " + trimmed(head + 252, 4) + " signals.");
    const int ns = int(signals);
    if (headerBytes != 256.0 * (ns + 1))
        return bad("its header's length does not fit its number of signals.");
    if (!(seconds >= 0) || seconds > 1e6)
        return bad("its data records' duration is out of range.");
    layout.headerBytes = std::int64_t(headerBytes);
    layout.recordSeconds = seconds;

    std::vector<char> fields(std::size_t(ns) * 256);
    if (!readAt(fd, fields.data(), fields.size(), 256))
        return bad("it is shorter than its header.");
    auto field = [&](std::size_t start, std::size_t width, int i) {
        return fields.data() + start * std::size_t(ns) + width * std::size_t(i);
    };
    const int digLow = layout.bdf ? -8388608 : -32768;
    const int digHigh = layout.bdf ? 8388607 : 32767;
    std::int64_t offset = 0;
    for (int i = 0; i < ns; ++i) {
        EdfSignalLayout s;
        s.label = trimmed(field(0, 16, i), 16);
        s.unit = trimmed(field(16 + 80, 8, i), 8);
        double digMin = 0, digMax = 0, samples = 0;
        if (!edfNumber(field(104, 8, i), 8, s.physMin) ||
            !edfNumber(field(112, 8, i), 8, s.physMax) || !edfNumber(field(120, 8, i), 8, digMin) ||
            !edfNumber(field(128, 8, i), 8, digMax) || !edfNumber(field(216, 8, i), 8, samples))
            return bad("signal " + std::to_string(i + 1) +
                       "'s header has a field that is not a "
                       "number.");
        if (digMin < digLow || digMax > digHigh || !(digMin < digMax) ||
            digMin != std::floor(digMin) || digMax != std::floor(digMax))
            return bad("signal " + std::to_string(i + 1) + "'s digital range is out of bounds.");
        if (s.physMin == s.physMax)
            return bad("signal " + std::to_string(i + 1) + "'s physical range is empty.");
        if (samples < 1 || samples > double(kEdfMostRecordBytes) || samples != std::floor(samples))
            return bad("signal " + std::to_string(i + 1) +
                       "'s samples in a data record are out of range.");
        s.digMin = int(digMin);
        s.digMax = int(digMax);
        s.samples = int(samples);
        s.annotations =
            layout.plus && s.label == (layout.bdf ? "BDF Annotations" : "EDF Annotations");
        s.offset = offset;
        offset += std::int64_t(s.samples) * layout.sampleBytes();
        if (offset > kEdfMostRecordBytes)
            return bad("its data records are larger than 10 MiB.");
        layout.signals.push_back(s);
    }
    layout.recordBytes = offset;

    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return bad("its size cannot be found.");
    const std::int64_t data = std::int64_t(st.st_size) - layout.headerBytes;
    if (records == -1 && data >= 0)
        records = double(data / layout.recordBytes);
    if (records < 1 || records != std::floor(records) ||
        records * double(layout.recordBytes) != double(data))
        return bad("its EDF or BDF header does not match the file (damaged, or its size is not "
                   "what the header's data records need).");
    layout.records = std::int64_t(records);
    if (layout.plus && std::none_of(layout.signals.begin(), layout.signals.end(),
                                    [](const EdfSignalLayout& s) { return s.annotations; }))
        return bad("it is EDF+ or BDF+ without an annotation signal.");
    return layout;
}

} // namespace capture
