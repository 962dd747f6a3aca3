#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace capture {

// Where the bytes of a recording's sound file go: libsndfile writes them, and reads them
// back, at offsets it chooses. The program's is a file on disk (FileStorage). Used by one
// thread at a time.
class RecordingStorage {
public:
    virtual ~RecordingStorage() = default;

    // Bytes in the storage.
    virtual std::int64_t length() = 0;
    // As lseek (whence SEEK_SET, SEEK_CUR or SEEK_END): the new position, or -1.
    virtual std::int64_t seek(std::int64_t offset, int whence) = 0;
    virtual std::int64_t tell() = 0;
    // How many bytes were read: fewer at the end.
    virtual std::int64_t read(void* data, std::int64_t bytes) = 0;
    // How many bytes were written: fewer when the storage stopped taking them, with error()
    // saying why.
    virtual std::int64_t write(const void* data, std::int64_t bytes) = 0;
    // Why the last write fell short ("No space left on device"); "" if none did.
    virtual std::string error() const = 0;
};

// A file on disk, opened for reading and writing; closed with the object.
class FileStorage final : public RecordingStorage {
public:
    explicit FileStorage(int fd) : fd(fd) {}
    ~FileStorage() override;
    FileStorage(const FileStorage&) = delete;
    FileStorage& operator=(const FileStorage&) = delete;

    std::int64_t length() override;
    std::int64_t seek(std::int64_t offset, int whence) override;
    std::int64_t tell() override;
    std::int64_t read(void* data, std::int64_t bytes) override;
    std::int64_t write(const void* data, std::int64_t bytes) override;
    std::string error() const override { return lastError; }

private:
    int fd;
    std::string lastError;
};

} // namespace capture
