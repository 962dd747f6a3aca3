#pragma once

// The samples of one signal group (the signals that share a data file) in storage order,
// decoded from any of the WFDB formats read here, in blocks straight from the file.

#include "capture/core/result.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace capture::wfdb {

// A sample the record marks as having no value (each format's most negative code).
constexpr std::int64_t kInvalidSample = std::numeric_limits<std::int64_t>::min();

// Decodes the whole storage units (a 212 byte triple, a 310 word pair, one sample of the
// others) of `size` bytes into `out`, which has room for their samples; returns how many.
// Format 8 gives each stored first difference, not yet summed.
std::size_t decodeSamples(int format, const std::uint8_t* bytes, std::size_t size,
                          std::int64_t* out);
// The bytes of one storage unit, and the samples it holds.
std::size_t unitBytes(int format);
std::size_t samplesPerUnit(int format);

// A group's samples, in storage order, from wherever they are stored.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    // Up to `count` samples; fewer only at the end (or when the file fails, see failure()).
    virtual std::size_t read(std::int64_t* out, std::size_t count) = 0;
    // Why the samples ended before their number ("" at their true end).
    virtual const std::string& failure() const = 0;
};

// The samples of the formats stored sample by sample (all but FLAC).
class SampleFile : public SampleSource {
public:
    // Opens `path` for `samples` samples in all (of every signal in the group, in storage
    // order) after `byteOffset` bytes.
    static Result<std::unique_ptr<SampleSource>>
    open(const std::string& path, int format, std::int64_t byteOffset, std::int64_t samples);
    ~SampleFile() override;
    SampleFile(const SampleFile&) = delete;
    SampleFile& operator=(const SampleFile&) = delete;

    std::size_t read(std::int64_t* out, std::size_t count) override;
    const std::string& failure() const override { return why; }

private:
    SampleFile() = default;
    // The file's next samples, at most `room` (at least a unit's), decoded into `into`.
    std::size_t decodeInto(std::int64_t* into, std::size_t room);

    std::FILE* file = nullptr;
    std::string path;
    int format = 0;
    std::int64_t left = 0; // samples still to be decoded from the file
    std::vector<std::uint8_t> block;
    std::vector<std::int64_t> held; // a unit's samples, for a caller with less room
    std::size_t next = 0;           // the first of `held` not yet given
    std::string why;
};

} // namespace capture::wfdb
