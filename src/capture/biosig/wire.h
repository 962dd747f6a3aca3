#pragma once

// What the libbiosig child sends its parent through its pipe: messages of a tag (1 byte)
// and a length (4 bytes, little-endian) before their bytes. The header first (or a
// refusal), then for the channel asked for its values in blocks and an end. Every count
// in a message is checked against the bytes left in it before anything is allocated.

#include "capture/records/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capture::wire {

// The child's command line: its program, then this marker, the file, the number of the
// pipe it answers on, its memory limit in bytes, its time limit in seconds, and the
// channel to stream (0: the header alone). A program that is given no marker is no
// reader of records, and says so by kExitUsage.
inline constexpr const char* kChildMarker = "--biosig-child";
constexpr int kChildArguments = 7;

// The child's exit statuses the parent tells apart from a crash.
constexpr int kExitNoMemory = 86;
constexpr int kExitUsage = 87;

enum Tag : char {
    Header = 'H',  // the record's header: RecordHeader
    Refusal = 'F', // libbiosig cannot open it: a flag (1: no format it knows) and a text
    Values = 'D',  // the channel's next values: doubles in the machine's own order
    End = 'E',     // the channel's end, no bytes
    Failure = 'X', // the channel could not be read to its end: a text
};

// The most bytes of one message: the header's, and a block of values.
constexpr std::size_t kMostHeaderBytes = std::size_t(64) << 20;
constexpr std::size_t kBlockValues = 8192;
constexpr std::size_t kMostTextBytes = 4096;
// The most beats and annotations a header carries: the child keeps no more, and the
// parent refuses a header that counts more (a header of 64 MiB of one-letter annotations
// would otherwise take some 300 MB as strings).
constexpr std::size_t kMostBeats = std::size_t(1) << 22;
constexpr std::size_t kMostAnnotations = std::size_t(1) << 20;

struct RecordHeader {
    std::string format;
    double seconds = 0;
    std::vector<ChannelInfo> channels;
    std::vector<double> beats; // seconds, ascending
    std::vector<RecordAnnotation> annotations;
};

std::string encodeHeader(const RecordHeader& header);
// Nothing when the bytes are no header: cut short, a count beyond them, a channel
// numbered out of order, a rate or time that is no finite number.
std::optional<RecordHeader> decodeHeader(std::string_view bytes);

std::string encodeRefusal(bool unknownFormat, const std::string& text);
struct Refused {
    bool unknownFormat = false;
    std::string text;
};
std::optional<Refused> decodeRefusal(std::string_view bytes);

// A message's frame: its tag and length.
std::string frame(Tag tag, std::string_view bytes);
constexpr std::size_t kFrameBytes = 5;
struct Frame {
    Tag tag;
    std::uint32_t length;
};
// Nothing for a tag that is none, or a length beyond its tag's bound.
std::optional<Frame> decodeFrame(const char (&bytes)[kFrameBytes]);

} // namespace capture::wire
