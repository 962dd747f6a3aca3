#include "capture/biosig/recordchecks.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace capture {

namespace {

std::uint64_t little(std::string_view bytes, std::size_t at, std::size_t size)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i)
        v |= std::uint64_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

std::string number(std::uint64_t n)
{
    return std::to_string(n);
}

// The size of one sample of a GDF type in bits, 0 for a type that is none: the integers
// and floats of its table, 255 + n for a signed and 511 + n for an unsigned n-bit integer.
unsigned gdfTypeBits(std::uint32_t type)
{
    switch (type) {
    case 0:
    case 1:
    case 2:
        return 8;
    case 3:
    case 4:
        return 16;
    case 5:
    case 6:
    case 16:
        return 32;
    case 7:
    case 8:
    case 17:
        return 64;
    case 18:
        return 128;
    default:
        if (type > 255 && type <= 255 + 64)
            return type - 255;
        if (type > 511 && type <= 511 + 64)
            return type - 511;
        return 0;
    }
}

constexpr std::size_t kScpSectionHeader = 16;
constexpr std::size_t kScpPointer = 10; // a section's id (2), length (4) and index (4)

} // namespace

unsigned crcCcitt(std::string_view bytes)
{
    unsigned crc = 0xffff;
    for (const char c : bytes) {
        crc ^= unsigned(static_cast<unsigned char>(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xffff : (crc << 1) & 0xffff;
    }
    return crc;
}

bool hasSoundMagic(std::string_view start)
{
    static constexpr std::array<std::string_view, 12> magic = {"RIFF", "RIFX", "RF64", "BW64",
                                                               "fLaC", "OggS", "FORM", ".snd",
                                                               "dns.", "caff", "wvpk", "2BIT"};
    for (const std::string_view m : magic)
        if (start.starts_with(m))
            return true;
    return false;
}

bool looksLikeSoundFile(const std::string& path)
{
    char start[4] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const std::size_t n = std::fread(start, 1, sizeof start, f);
    std::fclose(f);
    return hasSoundMagic(std::string_view(start, n));
}

bool looksLikeScpEcg(std::string_view bytes)
{
    // Section 0 follows the record's CRC and length; its header's reserved bytes say
    // "SCPECG" from version 2 on.
    return bytes.size() >= 22 && bytes.substr(16, 6) == "SCPECG";
}

std::optional<std::string> checkScpEcg(std::string_view bytes)
{
    const std::uint64_t size = bytes.size();
    if (size < 6 + kScpSectionHeader)
        return "is too short for an SCP-ECG record: " + number(size) + " bytes";
    const std::uint64_t length = little(bytes, 2, 4);
    if (length > size)
        return "is shorter than its own length field: " + number(size) + " of " + number(length) +
               " bytes";
    if (length < 6 + kScpSectionHeader)
        return "has a length field of " + number(length) + " bytes, too short for its sections";
    if (little(bytes, 0, 2) != crcCcitt(bytes.substr(2, length - 2)))
        return "its CRC does not match (the record is damaged)";
    const std::string_view record = bytes.substr(0, length);
    const std::uint64_t pointersEnd = 6 + little(record, 6 + 4, 4);
    if (pointersEnd > length || pointersEnd < 6 + kScpSectionHeader)
        return "its section 0 does not fit in the record";
    for (std::uint64_t at = 6 + kScpSectionHeader; at + kScpPointer <= pointersEnd;
         at += kScpPointer) {
        const std::uint64_t id = little(record, at, 2);
        const std::uint64_t sectionLength = little(record, at + 2, 4);
        const std::uint64_t index = little(record, at + 6, 4);
        if (sectionLength == 0)
            continue;
        const std::string name = "its section " + number(id);
        if (index == 0 || sectionLength < kScpSectionHeader || index - 1 > length ||
            sectionLength > length - (index - 1))
            return name + " (" + number(sectionLength) + " bytes from byte " + number(index) +
                   ") does not fit in the record of " + number(length) + " bytes";
        const std::string_view section = record.substr(index - 1, sectionLength);
        if (little(section, 2, 2) != id || little(section, 4, 4) != sectionLength)
            return name + "'s header does not match section 0's pointer to it";
        if (little(section, 0, 2) != crcCcitt(section.substr(2)))
            return name + "'s CRC does not match (the record is damaged)";
    }
    return std::nullopt;
}

bool looksLikeGdf(std::string_view bytes)
{
    return bytes.starts_with("GDF ");
}

std::optional<std::string> checkGdf(std::string_view bytes)
{
    constexpr std::uint64_t kBlock = 256;
    const std::uint64_t size = bytes.size();
    if (size < kBlock)
        return "is too short for a GDF header: " + number(size) + " of 256 bytes";
    const bool version1 = bytes.substr(4, 1) == "1";
    // Version 1 gives the header's length in bytes and the signals in 4 bytes; 2 and 3 in
    // blocks of 256 bytes and in 2 bytes.
    const std::uint64_t headerLength =
        version1 ? little(bytes, 184, 8) : kBlock * little(bytes, 184, 2);
    const std::uint64_t signals = version1 ? little(bytes, 252, 4) : little(bytes, 252, 2);
    const auto records = std::int64_t(little(bytes, 236, 8));
    if (signals > 0xffff)
        return "its header names " + number(signals) + " signals";
    const std::uint64_t least = kBlock * (1 + signals);
    if (headerLength < least)
        return "its header's length (" + number(headerLength) +
               " bytes) is less than its fixed part and " + number(signals) + " signals need (" +
               number(least) + ")";
    if (headerLength > size)
        return "is shorter than its own header: " + number(size) + " of " + number(headerLength) +
               " bytes";
    const std::string_view variable = bytes.substr(kBlock);
    std::uint64_t recordBits = 0;
    for (std::uint64_t k = 0; k < signals; ++k) {
        const std::uint64_t samples = little(variable, 216 * signals + 4 * k, 4);
        const auto type = std::uint32_t(little(variable, 220 * signals + 4 * k, 4));
        const unsigned bits = gdfTypeBits(type);
        if (bits == 0)
            return "its signal " + number(k + 1) + " has a sample type GDF does not have (" +
                   number(type) + ")";
        recordBits += samples * bits; // at most 65,535 x 2^32 x 128: no overflow
    }
    const std::uint64_t recordBytes = (recordBits + 7) / 8;
    const std::uint64_t data = size - headerLength;
    if (records == -1) {
        if (recordBytes == 0 || recordBytes > data)
            return "gives no count of its data records, and one of " + number(recordBytes) +
                   " bytes is more than the " + number(data) + " bytes of data it holds";
        return std::nullopt;
    }
    if (records < 0)
        return "its header gives " + std::to_string(records) + " data records";
    if (recordBytes != 0 && std::uint64_t(records) > data / recordBytes)
        return "is shorter than its own data records: " + number(size) + " bytes where " +
               std::to_string(records) + " records of " + number(recordBytes) +
               " bytes and the header need " +
               (std::uint64_t(records) > (~std::uint64_t(0) - headerLength) / recordBytes
                    ? std::string("more than 2^64")
                    : number(headerLength + std::uint64_t(records) * recordBytes));
    return std::nullopt;
}

} // namespace capture
