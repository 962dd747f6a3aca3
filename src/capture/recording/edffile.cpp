#include "capture/recording/edffile.h"

#include "capture/core/sampleformat.h"
#include "capture/recording/decimator.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <edflib.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace capture {

namespace {

// EDFlib keeps its open files in one table for the process, which its calls read and
// open and close change, with no lock of its own.
std::mutex& edflibLock()
{
    static std::mutex lock;
    return lock;
}

constexpr std::uint64_t kInputPerRecord =
    kSamplesPerSecond * kEdfRecordSamples / kEdfSampleRate; // 4410
static_assert(kInputPerRecord * kEdfSampleRate == kSamplesPerSecond * kEdfRecordSamples);

constexpr int kCountField = 236;            // the header's "number of data records", 8 characters
constexpr std::size_t kAnnotationText = 40; // the most of a description EDFlib writes

std::string openError(int code)
{
    switch (code) {
    case EDFLIB_NO_SUCH_FILE_OR_DIRECTORY:
        return std::strerror(errno != 0 ? errno : ENOENT);
    case EDFLIB_MAXFILES_REACHED:
        return "too many EDF files are open";
    case EDFLIB_MALLOC_ERROR:
        return "out of memory";
    default:
        return "libedf refused the file (error " + std::to_string(code) + ")";
    }
}

// A whole number in `size` characters of a header, or -1.
long long headerNumber(const char* field, std::size_t size)
{
    const std::string text(field, size);
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || value < 0)
        return -1;
    return value;
}

class EdfFile final : public RecordingFile {
public:
    EdfFile(int fd, int handle)
        : fd(fd), handle(handle), decimator(int(kSamplesPerSecond), kEdfSampleRate)
    {
    }
    ~EdfFile() override
    {
        (void)close(); // a file given up on: no one is left to tell
        ::close(fd);
    }

    Status setUp(const RecordingInfo& info);
    std::size_t write(const std::int16_t* samples, std::size_t count) override;
    void annotate(const Annotation& annotation) override;
    Status close() override;
    std::uint64_t samplesHeld() override { return std::uint64_t(records) * kInputPerRecord; }

private:
    void writeRecords();
    bool writeRecord(const std::int16_t* samples);
    bool readLayout();
    std::int64_t sizeOnDisk() const;
    bool setRecordCount(std::int64_t count);
    std::int64_t recordCount() const;

    int fd;     // our own, on the file EDFlib writes: its size and its header's count
    int handle; // EDFlib's
    bool closed = false;
    Decimator decimator;
    std::vector<std::int16_t> pending; // at 500 Hz, not yet in a record
    std::int64_t records = 0;          // data records written and found on the disk
    std::int64_t headerBytes = 0;      // known once the first record is written
    std::int64_t recordBytes = 0;
};

Status EdfFile::setUp(const RecordingInfo& info)
{
    using namespace std::chrono;
    const std::lock_guard lock(edflibLock());
    const auto ms = duration_cast<milliseconds>(info.start.time_since_epoch()).count();
    const auto seconds = std::time_t(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Outside EDF's years (1985 to 2084) EDFlib refuses the date and writes today's.
    edf_set_startdatetime(handle, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                          local.tm_hour, local.tm_min, local.tm_sec);
    // No fraction of a second: EDF+ would keep it in the first record's time-keeping
    // annotation and count every onset from the whole second before, which libbiosig (and
    // so SigViewer) does not subtract, moving each annotation off its R wave by as much.

    char lowPass[32];
    std::snprintf(lowPass, sizeof lowPass, "LP:%gHz", decimator.passband());
    const std::string prefilter = info.prefilter.empty() ? lowPass : info.prefilter + " " + lowPass;
    // Short: EDFlib keeps what fits of the recording field after the date and equipment.
    const std::string recording =
        "input " + info.input + (info.prefilter.empty() ? "" : "; " + info.prefilter);
    const bool ok =
        edf_set_datarecord_duration(handle, kEdfRecordSamples * 100000 / kEdfSampleRate) == 0 &&
        edf_set_number_of_annotation_signals(handle, kEdfAnnotationSignals) == 0 &&
        edf_set_samplefrequency(handle, 0, kEdfRecordSamples) == 0 &&
        edf_set_digital_minimum(handle, 0, -32768) == 0 &&
        edf_set_digital_maximum(handle, 0, 32767) == 0 &&
        edf_set_physical_minimum(handle, 0, -32768 * kEdfMicrovoltsPerCount) == 0 &&
        edf_set_physical_maximum(handle, 0, 32767 * kEdfMicrovoltsPerCount) == 0 &&
        edf_set_physical_dimension(handle, 0, "uV") == 0 && edf_set_label(handle, 0, "ECG") == 0 &&
        edf_set_transducer(handle, 0, ("sound card input: " + info.input).c_str()) == 0 &&
        edf_set_prefilter(handle, 0, prefilter.c_str()) == 0 &&
        edf_set_equipment(handle, info.software.c_str()) == 0 &&
        edf_set_recording_additional(handle, recording.c_str()) == 0;
    if (!ok)
        return Error{ErrorCode::Failed, "libedf refused the file's settings"};
    return {};
}

std::size_t EdfFile::write(const std::int16_t* samples, std::size_t count)
{
    if (closed || !error().empty())
        return 0;
    decimator.push(samples, count, pending);
    writeRecords();
    return count;
}

void EdfFile::writeRecords()
{
    std::size_t at = 0;
    while (pending.size() - at >= std::size_t(kEdfRecordSamples) && writeRecord(&pending[at]))
        at += kEdfRecordSamples;
    pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(at));
}

bool EdfFile::writeRecord(const std::int16_t* samples)
{
    short record[kEdfRecordSamples];
    std::copy(samples, samples + kEdfRecordSamples, record);
    errno = 0;
    int rc;
    {
        const std::lock_guard lock(edflibLock());
        rc = edfwrite_digital_short_samples(handle, record);
    }
    const int cause = errno; // of the flush EDFlib makes after each record
    const bool known = records > 0 || (rc == 0 && readLayout());
    if (rc != 0 || !known || sizeOnDisk() != headerBytes + (records + 1) * recordBytes) {
        failed(cause != 0 ? std::strerror(cause) : "the file stopped growing");
        return false;
    }
    ++records;
    setRecordCount(records);
    return true;
}

// The header's size and a data record's, from the header on the disk: EDFlib writes it
// with the first record.
bool EdfFile::readLayout()
{
    char head[256];
    if (::pread(fd, head, sizeof head, 0) != ssize_t(sizeof head))
        return false;
    headerBytes = headerNumber(head + 184, 8);
    const long long signals = headerNumber(head + 252, 4);
    if (signals <= 0 || headerBytes != 256 * (signals + 1))
        return false;
    // Each signal's samples in a record, 8 characters each, after 216 characters of fields
    // for every signal.
    std::vector<char> counts(std::size_t(signals) * 8);
    if (::pread(fd, counts.data(), counts.size(), off_t(256 + signals * 216)) !=
        ssize_t(counts.size()))
        return false;
    recordBytes = 0;
    for (long long i = 0; i < signals; ++i) {
        const long long samples = headerNumber(counts.data() + i * 8, 8);
        if (samples <= 0)
            return false;
        recordBytes += 2 * samples;
    }
    return true;
}

std::int64_t EdfFile::sizeOnDisk() const
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? std::int64_t(st.st_size) : -1;
}

// In place: the header's field is there from the first record on.
bool EdfFile::setRecordCount(std::int64_t count)
{
    // EDF's field holds 8 digits: 99,999,999 records of 0.1 s are 115 days.
    char field[24];
    std::snprintf(field, sizeof field, "%-8lld",
                  static_cast<long long>(std::clamp<std::int64_t>(count, 0, 99999999)));
    return ::pwrite(fd, field, 8, kCountField) == 8;
}

std::int64_t EdfFile::recordCount() const
{
    char field[8];
    if (::pread(fd, field, sizeof field, kCountField) != ssize_t(sizeof field))
        return -1;
    return headerNumber(field, sizeof field);
}

void EdfFile::annotate(const Annotation& annotation)
{
    if (closed)
        return;
    // EDFlib's onsets are in 100 us; a description longer than it writes is cut at a
    // character's start.
    const auto onset = std::llround(std::max(0.0, annotation.onsetSeconds) * 10000);
    std::string text = annotation.text.substr(0, kAnnotationText);
    while (text.size() < annotation.text.size() && !text.empty() &&
           (static_cast<unsigned char>(annotation.text[text.size()]) & 0xC0) == 0x80)
        text.pop_back();
    const std::lock_guard lock(edflibLock());
    edfwrite_annotation_utf8(handle, onset, -1, text.c_str());
}

Status EdfFile::close()
{
    if (!closed) {
        closed = true;
        if (error().empty()) {
            decimator.finish(pending);
            // Whole records: the last one padded with zeros, and one at least, without
            // which EDFlib would write a file of annotations alone.
            const std::size_t rest = pending.size() % kEdfRecordSamples;
            if (rest != 0 || (records == 0 && pending.empty()))
                pending.resize(pending.size() + kEdfRecordSamples - rest, 0);
            writeRecords();
        }
        {
            const std::lock_guard lock(edflibLock());
            edfclose_file(handle);
        }
        // EDFlib writes the count of records and the annotations as it closes without
        // saying whether that worked: the file itself tells. After a failure it can count
        // records that never reached the disk, and write past them: the count becomes the
        // whole records on the disk, and the file ends after them.
        if (headerBytes > 0) {
            const std::int64_t length = headerBytes + records * recordBytes;
            if (!error().empty()) {
                setRecordCount(records);
                if (::ftruncate(fd, off_t(length)) != 0)
                    failed(std::string("the file could not be finished: ") + std::strerror(errno));
            }
            if (sizeOnDisk() != length || recordCount() != records)
                failed("the file could not be finished");
        }
    }
    if (error().empty())
        return {};
    return Error{ErrorCode::Failed, error()};
}

} // namespace

Result<std::unique_ptr<RecordingFile>> createEdfFile(const std::string& path,
                                                     const RecordingInfo& info)
{
    // O_EXCL: the name is ours only if no file had it. EDFlib then opens it again, by
    // name, and writes it; this descriptor watches what reaches the disk.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return Error{errno == EEXIST ? ErrorCode::AlreadyExists : ErrorCode::Failed,
                     std::strerror(errno)};
    int handle;
    {
        const std::lock_guard lock(edflibLock());
        errno = 0;
        handle = edfopen_file_writeonly(path.c_str(), EDFLIB_FILETYPE_EDFPLUS, 1);
    }
    if (handle < 0) {
        const std::string why = openError(handle);
        ::close(fd);
        ::unlink(path.c_str());
        return Error{ErrorCode::Failed, why};
    }
    auto file = std::make_unique<EdfFile>(fd, handle);
    if (const Status ready = file->setUp(info); !ready) {
        file.reset();
        ::unlink(path.c_str());
        return ready.error();
    }
    return std::unique_ptr<RecordingFile>(std::move(file));
}

} // namespace capture
