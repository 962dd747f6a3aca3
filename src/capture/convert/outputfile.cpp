#include "capture/convert/outputfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace capture {

Error OutputFile::failure(const std::string& output, const std::string& why)
{
    return Error{ErrorCode::Failed, "Cannot write '" + output + "': " + why};
}

OutputFile::OutputFile(std::string output, std::string writing, int fd, bool temporary)
    : output(std::move(output)), writing(std::move(writing)), descriptor(fd), temporary(temporary)
{
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : output(std::move(other.output)), writing(std::move(other.writing)),
      descriptor(std::exchange(other.descriptor, -1)), temporary(other.temporary)
{
}

OutputFile::~OutputFile()
{
    if (descriptor >= 0) {
        ::close(descriptor);
        if (temporary)
            ::unlink(writing.c_str());
    }
}

Result<OutputFile> OutputFile::create(const std::string& output, bool deviceAllowed)
{
    struct stat st {};
    if (::stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode) || !deviceAllowed)
            return failure(output,
                           S_ISDIR(st.st_mode) ? "it is a folder." : "it is not a regular file.");
        const int fd = ::open(output.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return failure(output, std::string(std::strerror(errno)) + ".");
        return OutputFile(output, output, fd, false);
    }
    const auto slash = output.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return failure(output, std::string(std::strerror(errno)) + ".");
    ::fchmod(fd, 0644);
    return OutputFile(output, path.data(), fd, true);
}

Status OutputFile::commit()
{
    const int fd = std::exchange(descriptor, -1);
    if (::close(fd) != 0) {
        const int cause = errno;
        if (temporary)
            ::unlink(writing.c_str());
        return failure(output, std::string(std::strerror(cause)) + ".");
    }
    if (temporary && ::rename(writing.c_str(), output.c_str()) != 0) {
        const int cause = errno;
        ::unlink(writing.c_str());
        return failure(output, std::string(std::strerror(cause)) + ".");
    }
    return {};
}

Status notTheInput(const std::string& input, const std::string& output)
{
    struct stat in {
    }, out{};
    if (::stat(input.c_str(), &in) == 0 && ::stat(output.c_str(), &out) == 0 &&
        in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        return OutputFile::failure(output, "it is the input itself.");
    return {};
}

} // namespace capture
