#include "capture/wfdb/wfdbsamples.h"

#include "capture/wfdb/wfdbheader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace capture::wfdb {

namespace {

// Bytes read from a data file at a time.
constexpr std::size_t kBlockBytes = 64 * 1024;

std::int64_t signExtend(std::uint32_t v, int bits)
{
    const std::uint32_t sign = 1u << (bits - 1);
    return std::int64_t(std::int32_t((v ^ sign) - sign));
}

std::int64_t orInvalid(std::int64_t v, int bits)
{
    return v == -(std::int64_t(1) << (bits - 1)) ? kInvalidSample : v;
}

} // namespace

std::size_t unitBytes(int format)
{
    switch (format) {
    case 8:
    case 80:
        return 1;
    case 16:
    case 61:
    case 160:
        return 2;
    case 24:
    case 212:
        return 3;
    default: // 32, 310, 311
        return 4;
    }
}

std::size_t samplesPerUnit(int format)
{
    switch (format) {
    case 212:
        return 2;
    case 310:
    case 311:
        return 3;
    default:
        return 1;
    }
}

std::size_t decodeSamples(int format, const std::uint8_t* b, std::size_t size, std::int64_t* out)
{
    // One loop a format, the format's choice made once a block.
    std::int64_t* o = out;
    const std::size_t unit = unitBytes(format);
    const std::uint8_t* const end = b + size / unit * unit;
    switch (format) {
    case 8:
        for (const std::uint8_t* p = b; p < end; ++p)
            *o++ = std::int8_t(p[0]);
        break;
    case 80:
        for (const std::uint8_t* p = b; p < end; ++p)
            *o++ = orInvalid(std::int64_t(p[0]) - 128, 8);
        break;
    case 16:
        for (const std::uint8_t* p = b; p < end; p += 2)
            *o++ = orInvalid(std::int16_t(std::uint16_t(p[0] | p[1] << 8)), 16);
        break;
    case 61:
        for (const std::uint8_t* p = b; p < end; p += 2)
            *o++ = orInvalid(std::int16_t(std::uint16_t(p[1] | p[0] << 8)), 16);
        break;
    case 160:
        for (const std::uint8_t* p = b; p < end; p += 2)
            *o++ = orInvalid(std::int64_t(p[0] | p[1] << 8) - 32768, 16);
        break;
    case 24:
        for (const std::uint8_t* p = b; p < end; p += 3)
            *o++ = orInvalid(signExtend(p[0] | p[1] << 8 | std::uint32_t(p[2]) << 16, 24), 24);
        break;
    case 32:
        for (const std::uint8_t* p = b; p < end; p += 4)
            *o++ = orInvalid(
                std::int32_t(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24), 32);
        break;
    case 212:
        for (const std::uint8_t* p = b; p < end; p += 3) {
            *o++ = orInvalid(signExtend(p[0] | (p[1] & 0x0fu) << 8, 12), 12);
            *o++ = orInvalid(signExtend(p[2] | (p[1] & 0xf0u) << 4, 12), 12);
        }
        break;
    case 310:
        for (const std::uint8_t* p = b; p < end; p += 4) {
            const std::uint32_t w0 = p[0] | p[1] << 8, w1 = p[2] | p[3] << 8;
            *o++ = orInvalid(signExtend(w0 >> 1 & 0x3ff, 10), 10);
            *o++ = orInvalid(signExtend(w1 >> 1 & 0x3ff, 10), 10);
            *o++ = orInvalid(signExtend((w0 >> 11 & 0x1f) | (w1 >> 11 & 0x1f) << 5, 10), 10);
        }
        break;
    case 311:
        for (const std::uint8_t* p = b; p < end; p += 4) {
            const std::uint32_t w = p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
            *o++ = orInvalid(signExtend(w & 0x3ff, 10), 10);
            *o++ = orInvalid(signExtend(w >> 10 & 0x3ff, 10), 10);
            *o++ = orInvalid(signExtend(w >> 20 & 0x3ff, 10), 10);
        }
        break;
    default:
        break;
    }
    return std::size_t(o - out);
}

Result<std::unique_ptr<SampleSource>>
SampleFile::open(const std::string& path, int format, std::int64_t byteOffset, std::int64_t samples)
{
    std::unique_ptr<SampleFile> f(new SampleFile);
    f->path = path;
    f->format = format;
    f->left = samples;
    f->file = std::fopen(path.c_str(), "rb");
    if (!f->file)
        return Error{ErrorCode::Unreadable, "its data file '" + path + "' cannot be opened: " +
                                                std::strerror(errno) + "."};
    if (byteOffset > 0 && std::fseek(f->file, long(byteOffset), SEEK_SET) != 0)
        return Error{ErrorCode::Unreadable,
                     "its data file '" + path + "' cannot be read past its byte offset."};
    const std::size_t unit = unitBytes(format);
    f->block.resize(kBlockBytes / unit * unit);
    return std::unique_ptr<SampleSource>(std::move(f));
}

SampleFile::~SampleFile()
{
    if (file)
        std::fclose(file);
}

std::size_t SampleFile::decodeInto(std::int64_t* into, std::size_t room)
{
    if (left <= 0 || !why.empty())
        return 0;
    const std::size_t unit = unitBytes(format);
    const std::size_t units = room / samplesPerUnit(format);
    const std::size_t want =
        std::min(units * unit, std::size_t(std::min<std::int64_t>(std::int64_t(block.size()),
                                                                  bytesForSamples(format, left))));
    const std::size_t got = std::fread(block.data(), 1, want, file);
    const std::size_t whole = got / unit * unit;
    std::size_t n = decodeSamples(format, block.data(), whole, into);
    if (got > whole) {
        // The file's last unit, cut short as WFDB writes it (a 212 pair's last sample in
        // two bytes): the missing bytes as zeros, only the samples the bytes hold kept.
        // There is room for them: `want` was whole units.
        std::uint8_t last[4] = {};
        std::int64_t decoded[3];
        std::memcpy(last, block.data() + whole, got - whole);
        decodeSamples(format, last, unit, decoded);
        const auto kept = std::size_t(samplesInBytes(format, std::int64_t(got - whole)));
        std::copy_n(decoded, kept, into + n);
        n += kept;
    }
    if (std::int64_t(n) > left)
        n = std::size_t(left);
    left -= std::int64_t(n);
    if (got < want && left > 0)
        why = std::ferror(file)
                  ? "its data file '" + path + "' cannot be read: " + std::strerror(errno) + "."
                  : "its data file '" + path + "' ends " + std::to_string(left) + " samples early.";
    return n;
}

std::size_t SampleFile::read(std::int64_t* out, std::size_t count)
{
    std::size_t given = 0;
    while (given < count) {
        if (next < held.size()) {
            const std::size_t n = std::min(count - given, held.size() - next);
            std::copy_n(held.begin() + std::ptrdiff_t(next), n, out + given);
            next += n;
            given += n;
            continue;
        }
        // Straight into the caller's buffer where it holds a unit's samples; else through
        // a unit held here.
        if (count - given >= samplesPerUnit(format)) {
            const std::size_t n = decodeInto(out + given, count - given);
            if (n == 0)
                break;
            given += n;
            continue;
        }
        held.resize(samplesPerUnit(format));
        held.resize(decodeInto(held.data(), held.size()));
        next = 0;
        if (held.empty())
            break;
    }
    return given;
}

} // namespace capture::wfdb
