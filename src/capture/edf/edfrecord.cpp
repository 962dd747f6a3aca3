#include "capture/edf/edfrecord.h"

#include "capture/edf/edflayout.h"
#include "capture/edf/edfrecords.h"
#include "capture/records/channelchoice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace capture {

OpenFile::~OpenFile()
{
    ::close(fd);
}

bool looksLikeEdf(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char head[256];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    if (n != ssize_t(sizeof head))
        return false;
    const bool edf = std::memcmp(head, "0       ", 8) == 0;
    const bool bdf = std::memcmp(head,
                                 "\xff"
                                 "BIOSEMI",
                                 8) == 0;
    double headerBytes = 0, signals = 0;
    return (edf || bdf) && edfNumber(head + 184, 8, headerBytes) &&
           edfNumber(head + 252, 4, signals) && signals >= 1 && signals == double(int(signals)) &&
           headerBytes == 256.0 * (signals + 1);
}

std::vector<double> EdfRecordBase::referenceBeats() const
{
    std::vector<double> beats;
    for (const RecordAnnotation& a : d.annotations)
        if (isBeatAnnotation(a.text))
            beats.push_back(a.onset);
    std::sort(beats.begin(), beats.end());
    return beats;
}

std::string EdfRecordBase::beatsSource() const
{
    return "the annotations of '" + d.path + "'";
}

ChannelInfo edfChannel(int number, const std::string& label, const std::string& unit, double rate,
                       double physMin, double physMax, int digMin, int digMax)
{
    ChannelInfo c;
    c.number = number;
    c.label = label;
    c.rate = rate;
    c.unit = unit;
    c.toVolts = voltsOf(unit);
    c.physMin = physMin;
    c.physMax = physMax;
    c.step = digMax > digMin ? (physMax - physMin) / (double(digMax) - double(digMin)) : 0;
    return c;
}

Error edfRecordError(const std::string& path, const std::string& why)
{
    return Error{ErrorCode::Unreadable, "Record '" + path + "': " + why};
}

void takeAnnotations(EdfRecordInfo& info, EdfAnnotations& read)
{
    info.annotations = std::move(read.annotations);
    if (read.cut)
        info.notices.push_back("'" + info.path + "' has more annotations than the " +
                               std::to_string(info.annotations.size()) +
                               " read: the rest are left out.");
}

Result<std::unique_ptr<Record>> openEdfRecord(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return edfRecordError(path, std::string(std::strerror(errno)) + ".");
    if (!S_ISREG(st.st_mode))
        return edfRecordError(path, "it is not a regular file.");
    if (!looksLikeEdf(path))
        return edfRecordError(path, "it is not an EDF or BDF file (its header does not start "
                                    "as one).");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return edfRecordError(path, std::string(std::strerror(errno)) + ".");
    auto file = std::make_shared<const OpenFile>(fd);
    auto layout = readEdfLayout(fd);
    if (layout && layout->discontinuous)
        return openDiscontinuousRecord(path, std::move(file), std::move(layout).value());
    return openLibedfRecord(path, *file);
}

} // namespace capture
