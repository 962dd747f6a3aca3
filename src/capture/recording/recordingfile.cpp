#include "capture/recording/recordingfile.h"

#include "capture/core/sampleformat.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sndfile.h>
#include <unistd.h>

namespace capture {

namespace fs = std::filesystem;

std::optional<int> recordingFormat(const std::string& path)
{
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == ".wav")
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    if (extension == ".flac")
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    return std::nullopt;
}

Status checkRecordPath(const std::string& path)
{
    const std::string start = "Cannot record to '" + path + "': ";
    auto fail = [&start](std::string why) { return Error{ErrorCode::Failed, start + why}; };
    if (!recordingFormat(path))
        return fail("the name must end in .wav or .flac.");
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (!fs::exists(status))
        return fail("the folder '" + folder.string() + "' does not exist.");
    if (!fs::is_directory(status))
        return fail("'" + folder.string() + "' is not a folder.");
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return fail("the folder '" + folder.string() + "' is not writable (" +
                    std::strerror(errno) + ").");
    return {};
}

std::string numberedPath(const std::string& path, int n)
{
    if (n <= 1)
        return path;
    const fs::path p(path);
    fs::path numbered = p;
    numbered.replace_filename(p.stem().string() + "-" + std::to_string(n) + p.extension().string());
    return numbered.string();
}

std::string isoTime(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    const auto seconds = std::time_t(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", int(ms % 1000));
    return text;
}

struct RecordingFile::Impl {
    SNDFILE* file = nullptr;
};

RecordingFile::RecordingFile(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

RecordingFile::~RecordingFile()
{
    (void)close(); // a file given up on: no one is left to tell
}

Result<std::unique_ptr<RecordingFile>> RecordingFile::create(const std::string& path,
                                                             const RecordingInfo& info)
{
    const std::optional<int> format = recordingFormat(path);
    if (!format)
        return Error{ErrorCode::Failed, "the name must end in .wav or .flac."};
    // O_EXCL: the name is ours only if no file had it, even one made a moment ago.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return Error{errno == EEXIST ? ErrorCode::AlreadyExists : ErrorCode::Failed,
                     std::strerror(errno)};
    SF_INFO sfInfo{};
    sfInfo.samplerate = int(kSamplesPerSecond);
    sfInfo.channels = 1;
    sfInfo.format = *format;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &sfInfo, SF_TRUE);
    if (!file) {
        Error error{ErrorCode::Failed, sf_strerror(nullptr)};
        ::close(fd);
        ::unlink(path.c_str());
        return error;
    }
    // The strings go into a WAV's LIST chunk and a FLAC's Vorbis comment, which libsndfile
    // writes with the header: they must come before the first sample.
    const std::string date = isoTime(info.start);
    std::string comment = "Recording started " + date;
    if (!info.comment.empty())
        comment += "; " + info.comment;
    sf_set_string(file, SF_STR_DATE, date.c_str());
    sf_set_string(file, SF_STR_COMMENT, comment.c_str());
    if (!info.software.empty())
        sf_set_string(file, SF_STR_SOFTWARE, info.software.c_str());
    // A WAV's header is brought up to date after each write: were the program to end
    // without closing the file, it would still hold what was written.
    if ((*format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV)
        sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    auto impl = std::make_unique<Impl>();
    impl->file = file;
    return std::unique_ptr<RecordingFile>(new RecordingFile(std::move(impl)));
}

std::size_t RecordingFile::write(const std::int16_t* samples, std::size_t count)
{
    if (!impl->file)
        return 0;
    const sf_count_t written = sf_write_short(impl->file, samples, sf_count_t(count));
    if (written != sf_count_t(count))
        lastError = sf_strerror(impl->file);
    return written > 0 ? std::size_t(written) : 0;
}

Status RecordingFile::close()
{
    if (!impl->file)
        return {};
    const int rc = sf_close(impl->file);
    impl->file = nullptr;
    if (rc == 0)
        return {};
    if (lastError.empty())
        lastError = sf_error_number(rc);
    return Error{ErrorCode::Failed, lastError};
}

} // namespace capture
