#include "capture/biosig/wire.h"

#include <cmath>
#include <cstring>

namespace capture::wire {

namespace {

class Writer {
public:
    void u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes += char((v >> (8 * i)) & 0xff);
    }
    void f64(double v)
    {
        char b[8];
        std::memcpy(b, &v, 8);
        bytes.append(b, 8);
    }
    void text(const std::string& s)
    {
        const std::size_t n = std::min(s.size(), kMostTextBytes);
        u32(std::uint32_t(n));
        bytes.append(s, 0, n);
    }
    std::string bytes;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : rest(bytes) {}
    bool u32(std::uint32_t& v)
    {
        if (rest.size() < 4)
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(static_cast<unsigned char>(rest[std::size_t(i)])) << (8 * i);
        rest.remove_prefix(4);
        return true;
    }
    bool f64(double& v)
    {
        if (rest.size() < 8)
            return false;
        std::memcpy(&v, rest.data(), 8);
        rest.remove_prefix(8);
        return true;
    }
    bool finite(double& v) { return f64(v) && std::isfinite(v); }
    bool text(std::string& s)
    {
        std::uint32_t n = 0;
        if (!u32(n) || n > kMostTextBytes || n > rest.size())
            return false;
        s.assign(rest.data(), n);
        rest.remove_prefix(n);
        return true;
    }
    // A count of items of at least `least` bytes each, that many left.
    bool count(std::uint32_t& n, std::size_t least) { return u32(n) && n <= rest.size() / least; }
    bool done() const { return rest.empty(); }

private:
    std::string_view rest;
};

} // namespace

std::string encodeHeader(const RecordHeader& h)
{
    Writer w;
    w.text(h.format);
    w.f64(h.seconds);
    w.u32(std::uint32_t(h.channels.size()));
    for (const ChannelInfo& c : h.channels) {
        w.u32(std::uint32_t(c.number));
        w.text(c.label);
        w.f64(c.rate);
        w.text(c.unit);
        w.f64(c.toVolts);
        w.f64(c.physMin);
        w.f64(c.physMax);
        w.f64(c.step);
    }
    w.u32(std::uint32_t(h.beats.size()));
    for (const double b : h.beats)
        w.f64(b);
    w.u32(std::uint32_t(h.annotations.size()));
    for (const RecordAnnotation& a : h.annotations) {
        w.f64(a.onset);
        w.text(a.text);
    }
    return std::move(w.bytes);
}

std::optional<RecordHeader> decodeHeader(std::string_view bytes)
{
    Reader r(bytes);
    RecordHeader h;
    std::uint32_t n = 0;
    if (!r.text(h.format) || !r.finite(h.seconds) || h.seconds < 0 ||
        !r.count(n, 4 + 4 + 8 + 4 + 4 * 8)) // a channel's least: no label, no unit
        return std::nullopt;
    h.channels.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        ChannelInfo& c = h.channels[i];
        std::uint32_t number = 0;
        if (!r.u32(number) || number != i + 1 || !r.text(c.label) || !r.finite(c.rate) ||
            !(c.rate > 0) || !r.text(c.unit) || !r.finite(c.toVolts) || !r.finite(c.physMin) ||
            !r.finite(c.physMax) || !r.finite(c.step))
            return std::nullopt;
        c.number = int(number);
    }
    if (!r.count(n, 8) || n > kMostBeats)
        return std::nullopt;
    h.beats.resize(n);
    for (double& b : h.beats)
        if (!r.finite(b))
            return std::nullopt;
    if (!r.count(n, 12) || n > kMostAnnotations)
        return std::nullopt;
    h.annotations.resize(n);
    for (RecordAnnotation& a : h.annotations)
        if (!r.finite(a.onset) || !r.text(a.text))
            return std::nullopt;
    if (!r.done() || h.channels.empty())
        return std::nullopt;
    return h;
}

std::string encodeRefusal(bool unknownFormat, const std::string& text)
{
    Writer w;
    w.u32(unknownFormat ? 1 : 0);
    w.text(text);
    return std::move(w.bytes);
}

std::optional<Refused> decodeRefusal(std::string_view bytes)
{
    Reader r(bytes);
    Refused refusal;
    std::uint32_t flag = 0;
    if (!r.u32(flag) || flag > 1 || !r.text(refusal.text) || !r.done())
        return std::nullopt;
    refusal.unknownFormat = flag == 1;
    return refusal;
}

std::string frame(Tag tag, std::string_view bytes)
{
    std::string out(1, char(tag));
    const auto n = std::uint32_t(bytes.size());
    for (int i = 0; i < 4; ++i)
        out += char((n >> (8 * i)) & 0xff);
    out.append(bytes);
    return out;
}

std::optional<Frame> decodeFrame(const char (&bytes)[kFrameBytes])
{
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= std::uint32_t(static_cast<unsigned char>(bytes[1 + i])) << (8 * i);
    const auto tag = Tag(bytes[0]);
    switch (tag) {
    case Header:
        if (n <= kMostHeaderBytes)
            return Frame{tag, n};
        break;
    case Refusal:
    case Failure:
        if (n <= kMostTextBytes + 8)
            return Frame{tag, n};
        break;
    case Values:
        if (n > 0 && n % sizeof(double) == 0 && n <= kBlockValues * sizeof(double))
            return Frame{tag, n};
        break;
    case End:
        if (n == 0)
            return Frame{tag, n};
        break;
    }
    return std::nullopt;
}

} // namespace capture::wire
