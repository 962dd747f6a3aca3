#include "capture/biosig/biosigprocess.h"

#include "capture/biosig/childprocess.h"
#include "capture/biosig/recordchecks.h"
#include "capture/biosig/wire.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace capture {

namespace {

// The most of a file read for the checks: an SCP-ECG or GDF file is checked whole.
constexpr std::uintmax_t kMostCheckedBytes = std::uintmax_t(256) << 20;

Error unreadable(std::string reason)
{
    return Error{ErrorCode::Unreadable, std::move(reason)};
}

bool hasExtension(const std::string& path, const char* extension)
{
    const auto dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string e = path.substr(dot);
    std::transform(e.begin(), e.end(), e.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return e == extension;
}

// The checks before any child: the reason the file is refused, or "".
std::string refusal(const std::string& path, std::uintmax_t size)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string("it cannot be opened (") + std::strerror(errno) + ").";
    std::string start(4096, '\0');
    in.read(start.data(), std::streamsize(start.size()));
    start.resize(std::size_t(in.gcount()));
    if (hasSoundMagic(start))
        return "it is a sound file by its first bytes, which the sound file reader could "
               "not decode (damaged, or of a kind it does not read).";
    // libbiosig 3.0.1 takes a file for Alpha-Trace wherever the name stands in its start,
    // then reads companion files it does not check for.
    if (start.find("ALPHA-TRACE-MEDICAL") != std::string::npos)
        return "it reads as an Alpha-Trace recording, which is not read: libbiosig's "
               "reader of them reads through companion files that may not be there.";
    const bool scp = looksLikeScpEcg(start) || hasExtension(path, ".scp");
    const bool gdf = looksLikeGdf(start);
    if (!scp && !gdf)
        return {};
    if (size > kMostCheckedBytes)
        return "it is larger than the " + std::to_string(kMostCheckedBytes >> 20) +
               " MiB an SCP-ECG or GDF file is read up to here.";
    std::string bytes(std::size_t(size), '\0');
    in.clear();
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(std::size_t(in.gcount()));
    const auto why = scp ? checkScpEcg(bytes) : checkGdf(bytes);
    if (!why)
        return {};
    return *why + ".";
}

// The record's name and why it is refused: "Record 'x' is shorter than ...", "Record 'x':
// its CRC does not match ...".
std::string joined(const std::string& name, const std::string& why)
{
    const bool verb =
        why.starts_with("is ") || why.starts_with("has ") || why.starts_with("gives ");
    return name + (verb ? " " : ": ") + why;
}

class ChildStream final : public ChannelStream {
public:
    ChildStream(std::string path, std::unique_ptr<BiosigProcess> child)
        : file(std::move(path)), child(std::move(child))
    {
    }

    std::size_t read(double* out, std::size_t count) override
    {
        std::size_t n = 0;
        while (n < count) {
            if (at == values.size() && !more())
                break;
            const std::size_t k = std::min(count - n, values.size() - at);
            std::copy_n(values.begin() + std::ptrdiff_t(at), k, out + n);
            at += k;
            n += k;
        }
        return n;
    }

    Status endStatus() const override { return failure; }

private:
    bool more()
    {
        if (ended)
            return false;
        BiosigProcess::Message message;
        std::string error;
        if (!child->next(message, error))
            return end(unreadable(error));
        switch (message.tag) {
        case wire::Values:
            values.resize(message.bytes.size() / sizeof(double));
            std::memcpy(values.data(), message.bytes.data(), message.bytes.size());
            at = 0;
            return true;
        case wire::End:
            child->stop();
            ended = true;
            return false;
        case wire::Failure:
            return end(unreadable("Record '" + file + "' cannot be read to its end: " +
                                  std::string(message.bytes.substr(0, wire::kMostTextBytes))));
        default:
            return end(unreadable(child->garbage()));
        }
    }

    bool end(Error error)
    {
        child->stop();
        failure = std::move(error);
        ended = true;
        return false;
    }

    std::string file;
    std::unique_ptr<BiosigProcess> child;
    std::vector<double> values;
    std::size_t at = 0;
    bool ended = false;
    Status failure;
};

class ChildRecord final : public Record {
public:
    ChildRecord(std::string path, BiosigChild limits, wire::RecordHeader header)
        : file(std::move(path)), limits(std::move(limits)), header(std::move(header))
    {
    }

    const std::string& path() const override { return file; }
    std::string format() const override { return header.format; }
    const std::vector<ChannelInfo>& channels() const override { return header.channels; }
    double seconds() const override { return header.seconds; }
    std::vector<double> referenceBeats() const override { return header.beats; }
    std::string beatsSource() const override { return "the annotations of '" + file + "'"; }
    std::vector<RecordAnnotation> annotations() const override { return header.annotations; }

    Result<std::unique_ptr<ChannelStream>> openChannel(int number) override
    {
        if (number < 1 || std::size_t(number) > header.channels.size())
            return unreadable("Record '" + file + "' has no channel " + std::to_string(number) +
                              ".");
        auto child = std::make_unique<BiosigProcess>(file, limits);
        if (std::string why = child->start(number); !why.empty())
            return unreadable(why);
        // The child reads the header again: it must be the one the record was opened with.
        BiosigProcess::Message message;
        std::string error;
        if (!child->next(message, error))
            return unreadable(error);
        if (message.tag == wire::Refusal) {
            const auto refused = wire::decodeRefusal(message.bytes);
            if (!refused)
                return unreadable(child->garbage());
            return unreadable("Record '" + file + "': " + refused->text);
        }
        const auto again =
            message.tag == wire::Header ? wire::decodeHeader(message.bytes) : std::nullopt;
        if (!again || again->channels.size() != header.channels.size())
            return unreadable(child->garbage());
        return std::unique_ptr<ChannelStream>(
            std::make_unique<ChildStream>(file, std::move(child)));
    }

private:
    std::string file;
    BiosigChild limits;
    wire::RecordHeader header;
};

} // namespace

Result<std::unique_ptr<Record>> openBiosigRecord(const std::string& path, const BiosigChild& child,
                                                 bool* unknownFormat)
{
    if (unknownFormat)
        *unknownFormat = false;
    const std::string name = "Record '" + path + "'";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return unreadable(name + ": " + std::strerror(errno) + ".");
    if (!S_ISREG(st.st_mode))
        return unreadable(name + ": it is not a regular file.");
    if (std::string why = refusal(path, std::uintmax_t(st.st_size)); !why.empty())
        return unreadable(joined(name, why));

    BiosigProcess process(path, child);
    if (std::string why = process.start(0); !why.empty())
        return unreadable(why);
    BiosigProcess::Message message;
    std::string error;
    if (!process.next(message, error))
        return unreadable(error);
    if (message.tag == wire::Refusal) {
        const auto refused = wire::decodeRefusal(message.bytes);
        if (!refused)
            return unreadable(process.garbage());
        if (unknownFormat)
            *unknownFormat = refused->unknownFormat;
        return unreadable(name + ": " + refused->text);
    }
    auto header = message.tag == wire::Header ? wire::decodeHeader(message.bytes) : std::nullopt;
    if (!header)
        return unreadable(process.garbage());
    process.stop();
    return std::unique_ptr<Record>(
        std::make_unique<ChildRecord>(path, child, std::move(header).value()));
}

} // namespace capture
