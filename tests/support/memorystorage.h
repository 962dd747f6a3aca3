#pragma once

#include "capture/recording/recordingstorage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace capture {

// A recording's storage in memory, for tests: a disk that is full after `capacity` bytes,
// and a sparse one that keeps only its first `kept` bytes (the header, a little data) and
// reads the rest back as zeros, so that a file of many GiB costs no memory.
class MemoryStorage final : public RecordingStorage {
public:
    struct Bytes {
        std::vector<unsigned char> kept; // from offset 0
        std::int64_t length = 0;         // of the whole file
    };

    explicit MemoryStorage(std::int64_t capacity = INT64_MAX, std::int64_t kept = INT64_MAX);

    // What the storage holds; stays valid after the storage goes with its file.
    std::shared_ptr<const Bytes> bytes() const { return data; }

    std::int64_t length() override { return data->length; }
    std::int64_t seek(std::int64_t offset, int whence) override;
    std::int64_t tell() override { return position; }
    std::int64_t read(void* out, std::int64_t count) override;
    std::int64_t write(const void* in, std::int64_t count) override;
    std::string error() const override { return lastError; }

private:
    std::shared_ptr<Bytes> data = std::make_shared<Bytes>();
    std::int64_t capacity;
    std::int64_t keep;
    std::int64_t position = 0;
    std::string lastError;
};

} // namespace capture
