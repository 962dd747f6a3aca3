#include "capture/recording/recordingstorage.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace capture {

FileStorage::~FileStorage()
{
    ::close(fd);
}

std::int64_t FileStorage::length()
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? std::int64_t(st.st_size) : -1;
}

std::int64_t FileStorage::seek(std::int64_t offset, int whence)
{
    return ::lseek(fd, off_t(offset), whence);
}

std::int64_t FileStorage::tell()
{
    return ::lseek(fd, 0, SEEK_CUR);
}

std::int64_t FileStorage::read(void* data, std::int64_t bytes)
{
    auto* at = static_cast<char*>(data);
    std::int64_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::read(fd, at + done, std::size_t(bytes - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

std::int64_t FileStorage::write(const void* data, std::int64_t bytes)
{
    const auto* at = static_cast<const char*>(data);
    std::int64_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::write(fd, at + done, std::size_t(bytes - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing without an error is a full disk as well.
            lastError = std::strerror(n < 0 ? errno : ENOSPC);
            break;
        }
        done += n;
    }
    return done;
}

} // namespace capture
