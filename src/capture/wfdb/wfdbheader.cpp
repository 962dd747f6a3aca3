#include "capture/wfdb/wfdbheader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace capture::wfdb {

namespace {

struct Line {
    int number = 0; // 1-based, as an editor counts them
    std::string text;
    std::vector<std::string> fields;
    std::vector<std::size_t> starts; // where each field starts in text
};

std::vector<Line> splitLines(const std::string& text, std::vector<std::string>* comments)
{
    std::vector<Line> lines;
    std::size_t at = 0;
    int number = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        ++number;
        Line line;
        line.number = number;
        line.text = text.substr(at, end - at);
        if (!line.text.empty() && line.text.back() == '\r')
            line.text.pop_back();
        at = end + 1;
        const std::size_t first = line.text.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        if (line.text[first] == '#') {
            if (comments)
                comments->push_back(line.text.substr(first + 1));
            continue;
        }
        for (std::size_t i = first; i < line.text.size();) {
            const std::size_t stop = std::min(line.text.find_first_of(" \t", i), line.text.size());
            line.starts.push_back(i);
            line.fields.push_back(line.text.substr(i, stop - i));
            i = line.text.find_first_not_of(" \t", stop);
            if (i == std::string::npos)
                break;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

template <class T> std::optional<T> number(const std::string& s)
{
    T v{};
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end)
        return std::nullopt;
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v))
            return std::nullopt;
    }
    return v;
}

bool isRecordName(const std::string& s)
{
    return !s.empty() && s.size() <= 200 && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

// "360", "360/1(0)", "360/20(12.5)": the frequency, then its counter frequency and base.
bool parseFrequency(const std::string& s, double& frequency, double& counter, double& base)
{
    const std::size_t slash = s.find('/');
    const auto f = number<double>(s.substr(0, slash));
    if (!f || !(*f > 0) || *f > 1e9)
        return false;
    frequency = *f;
    counter = *f;
    base = 0;
    if (slash == std::string::npos)
        return true;
    std::string rest = s.substr(slash + 1);
    const std::size_t open = rest.find('(');
    const auto c = number<double>(rest.substr(0, open));
    if (!c)
        return false;
    if (*c > 0)
        counter = *c;
    if (open == std::string::npos)
        return true;
    if (rest.back() != ')')
        return false;
    const auto b = number<double>(rest.substr(open + 1, rest.size() - open - 2));
    if (!b)
        return false;
    base = *b;
    return true;
}

bool isClockText(const std::string& s, const char* allowed)
{
    return !s.empty() && s.size() <= 24 && s.find_first_not_of(allowed) == std::string::npos &&
           std::isdigit(static_cast<unsigned char>(s[0]));
}

int defaultResolution(int format)
{
    switch (format) {
    case 80:
        return 8;
    case 8:
    case 310:
    case 311:
        return 10;
    default:
        return 12;
    }
}

// The record line's fields after the name and signal count: frequency, samples, time,
// date. Empty when they fit, else the reason.
std::string parseRecordLine(const Line& line, Header& h)
{
    const auto& f = line.fields;
    if (f.size() < 2)
        return "the record line gives no number of signals.";
    if (f.size() > 6)
        return "the record line has " + std::to_string(f.size()) +
               " fields, more than name, signals, frequency, samples, time and date.";
    std::string name = f[0];
    if (const std::size_t slash = name.find('/'); slash != std::string::npos) {
        const auto segments = number<int>(name.substr(slash + 1));
        if (!segments || *segments < 1)
            return "its number of segments '" + name.substr(slash + 1) +
                   "' is not a whole "
                   "number above 0.";
        if (*segments > kMostSegments)
            return "it has " + std::to_string(*segments) + " segments, more than the " +
                   std::to_string(kMostSegments) + " read here.";
        h.segmentCount = *segments;
        name.resize(slash);
    }
    if (!isRecordName(name))
        return "'" + name + "' is no record name (letters, digits and '_' only).";
    h.name = name;
    const auto signals = number<int>(f[1]);
    if (!signals || *signals < 0)
        return "its number of signals '" + f[1] + "' is not a whole number.";
    if (*signals > kMostSignals)
        return "it has " + f[1] + " signals, more than the " + std::to_string(kMostSignals) +
               " read here.";
    h.signalCount = *signals;
    if (f.size() > 2 && !parseFrequency(f[2], h.frequency, h.counterFrequency, h.baseCounter))
        return "its sampling frequency '" + f[2] + "' is not a number above 0.";
    if (f.size() < 3)
        h.counterFrequency = h.frequency;
    if (f.size() > 3) {
        const auto samples = number<std::int64_t>(f[3]);
        if (!samples || *samples < 0)
            return "its number of samples '" + f[3] + "' is not a whole number.";
        if (*samples >= kMostSamples)
            return "its " + f[3] + " samples per signal are more than the 2^40 read here.";
        if (*samples > 0)
            h.samples = *samples;
    }
    if (f.size() > 4) {
        if (!isClockText(f[4], "0123456789:."))
            return "its base time '" + f[4] + "' is not a time of day (HH:MM:SS).";
        h.baseTime = f[4];
    }
    if (f.size() > 5) {
        if (!isClockText(f[5], "0123456789/"))
            return "its base date '" + f[5] + "' is not a date (DD/MM/YYYY).";
        h.baseDate = f[5];
    }
    return {};
}

// "212x2:3+512": the format and its modifiers.
std::string parseFormat(const std::string& s, Signal& sig)
{
    std::size_t end = s.find_first_of("x:+");
    const auto format = number<int>(s.substr(0, end));
    if (!format || !isKnownFormat(*format))
        return "its format '" + s.substr(0, end) + "' is not a WFDB storage format.";
    sig.format = *format;
    while (end != std::string::npos) {
        const char tag = s[end];
        const std::size_t next = s.find_first_of("x:+", end + 1);
        const std::string value =
            s.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1);
        const auto v = number<std::int64_t>(value);
        if (tag == 'x') {
            if (!v || *v < 1 || *v > kMostSamplesPerFrame)
                return "its samples per frame 'x" + value +
                       "' are not a whole number from 1 "
                       "to " +
                       std::to_string(kMostSamplesPerFrame) + ".";
            sig.samplesPerFrame = int(*v);
        } else if (tag == ':') {
            if (!v || *v < 0 || *v >= kMostSamples)
                return "its skew ':" + value + "' is not a whole number of samples.";
            sig.skew = *v;
        } else {
            if (!v || *v < 0 || *v >= (std::int64_t(1) << 50))
                return "its byte offset '+" + value + "' is not a whole number of bytes.";
            sig.byteOffset = *v;
        }
        end = next;
    }
    return {};
}

// "200", "200(1024)/uV", "1000.5/mmHg".
std::string parseGain(const std::string& s, Signal& sig, bool& hasBaseline)
{
    const std::size_t end = s.find_first_of("(/");
    const auto gain = number<double>(s.substr(0, end));
    if (!gain || std::abs(*gain) > 1e12)
        return "its gain '" + s + "' is not a number.";
    sig.uncalibrated = *gain == 0;
    sig.gain = *gain == 0 ? 200 : *gain;
    std::size_t at = end;
    if (at != std::string::npos && s[at] == '(') {
        const std::size_t close = s.find(')', at);
        const auto base = close == std::string::npos
                              ? std::nullopt
                              : number<std::int64_t>(s.substr(at + 1, close - at - 1));
        if (!base || std::llabs(*base) > (std::int64_t(1) << 40))
            return "its baseline in '" + s + "' is not a whole number.";
        sig.baseline = *base;
        hasBaseline = true;
        at = close + 1;
        if (at == s.size())
            at = std::string::npos;
    }
    if (at != std::string::npos) {
        if (s[at] != '/' || at + 1 == s.size())
            return "its gain '" + s + "' has '" + s.substr(at) + "' where its units belong.";
        sig.units = s.substr(at + 1);
    }
    return {};
}

std::string parseSignalLine(const Line& line, Signal& sig)
{
    const auto& f = line.fields;
    if (f.size() < 2)
        return "the signal line gives no storage format.";
    sig.file = f[0];
    if (const std::string why = parseFormat(f[1], sig); !why.empty())
        return why;
    bool hasBaseline = false;
    if (f.size() > 2)
        if (const std::string why = parseGain(f[2], sig, hasBaseline); !why.empty())
            return why;
    sig.resolution = defaultResolution(sig.format);
    static const char* names[] = {
        "", "", "", "ADC resolution", "ADC zero", "initial value", "checksum", "block size"};
    std::int64_t values[8] = {};
    for (std::size_t k = 3; k < f.size() && k < 8; ++k) {
        const auto v = number<std::int64_t>(f[k]);
        if (!v || std::llabs(*v) > (std::int64_t(1) << 40))
            return std::string("its ") + names[k] + " '" + f[k] + "' is not a whole number.";
        values[k] = *v;
    }
    if (f.size() > 3) {
        if (values[3] < 0 || values[3] > 32)
            return "its ADC resolution '" + f[3] + "' is not a number of bits from 0 to 32.";
        if (values[3] > 0)
            sig.resolution = int(values[3]);
    }
    sig.adcZero = values[4];
    sig.initial = f.size() > 5 ? values[5] : sig.adcZero;
    if (f.size() > 6)
        sig.checksum = int(std::int16_t(std::uint16_t(values[6] & 0xffff)));
    sig.blockSize = values[7];
    if (!hasBaseline)
        sig.baseline = sig.adcZero;
    if (f.size() > 8) {
        std::string d = line.text.substr(line.starts[8]);
        while (!d.empty() && (d.back() == ' ' || d.back() == '\t'))
            d.pop_back();
        sig.description = d;
    }
    return {};
}

} // namespace

bool isKnownFormat(int format)
{
    switch (format) {
    case 0:
    case 8:
    case 16:
    case 24:
    case 32:
    case 61:
    case 80:
    case 160:
    case 212:
    case 310:
    case 311:
    case 508:
    case 516:
    case 524:
        return true;
    default:
        return false;
    }
}

bool isFlacFormat(int format)
{
    return format == 508 || format == 516 || format == 524;
}

std::int64_t bytesForSamples(int format, std::int64_t n)
{
    switch (format) {
    case 8:
    case 80:
        return n;
    case 16:
    case 61:
    case 160:
        return 2 * n;
    case 24:
        return 3 * n;
    case 32:
        return 4 * n;
    case 212: // two samples in 3 bytes; a last odd one in 2
        return n / 2 * 3 + (n % 2) * 2;
    case 310: // three in 4 bytes; a last one or two in 2 or 4
        return n / 3 * 4 + (n % 3 == 0 ? 0 : n % 3 == 1 ? 2 : 4);
    case 311: // three in one 32-bit word
        return (n + 2) / 3 * 4;
    default:
        return 0;
    }
}

std::int64_t samplesInBytes(int format, std::int64_t b)
{
    switch (format) {
    case 8:
    case 80:
        return b;
    case 16:
    case 61:
    case 160:
        return b / 2;
    case 24:
        return b / 3;
    case 32:
        return b / 4;
    case 212:
        return b / 3 * 2 + (b % 3 >= 2 ? 1 : 0);
    case 310:
        return b / 4 * 3 + (b % 4 >= 2 ? 1 : 0);
    case 311:
        return b / 4 * 3;
    default:
        return 0;
    }
}

bool looksLikeRecordLine(const std::string& text)
{
    const auto lines = splitLines(text, nullptr);
    if (lines.empty())
        return false;
    Header h;
    return parseRecordLine(lines[0], h).empty();
}

Result<Header> parseHeader(const std::string& text, const std::string& file)
{
    auto fail = [&file](int line, const std::string& why) {
        return Error{ErrorCode::Unreadable, "WFDB header '" + file + "'" +
                                                (line > 0 ? ", line " + std::to_string(line) : "") +
                                                ": " + why};
    };
    if (std::int64_t(text.size()) > kMostHeaderBytes)
        return fail(0, "it is larger than 4 MiB, which no WFDB header is.");
    {
        int line = 1;
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (u == '\n')
                ++line;
            else if (u < 0x20 && u != '\t' && u != '\r')
                return fail(line, "it holds a control character (byte " + std::to_string(u) +
                                      "): it is no text.");
        }
    }
    Header h;
    const auto lines = splitLines(text, &h.info);
    if (lines.empty())
        return fail(0, "it has no record line.");
    if (const std::string why = parseRecordLine(lines[0], h); !why.empty())
        return fail(lines[0].number, why);

    if (h.segmentCount) {
        if (lines.size() < std::size_t(1 + *h.segmentCount))
            return fail(0, "it lists " + std::to_string(lines.size() - 1) + " of its " +
                               std::to_string(*h.segmentCount) + " segments.");
        std::int64_t total = 0;
        for (int i = 0; i < *h.segmentCount; ++i) {
            const Line& line = lines[std::size_t(1 + i)];
            const auto& f = line.fields;
            if (f.size() != 2)
                return fail(line.number, "a segment line is a record name and its samples.");
            Segment s;
            s.name = f[0];
            if (s.name != "~" && !isRecordName(s.name))
                return fail(line.number, "'" + s.name + "' is no segment's record name.");
            if (s.name == h.name)
                return fail(line.number, "the record names itself as its segment.");
            const auto samples = number<std::int64_t>(f[1]);
            if (!samples || *samples < 0 || *samples >= kMostSamples)
                return fail(line.number, "the segment's samples '" + f[1] +
                                             "' are not a whole number below 2^40.");
            s.samples = *samples;
            total += s.samples;
            if (total >= kMostSamples)
                return fail(line.number, "its segments add up to more than 2^40 samples.");
            h.segments.push_back(std::move(s));
        }
        return h;
    }

    if (lines.size() < std::size_t(1 + h.signalCount))
        return fail(0, "it describes " + std::to_string(lines.size() - 1) + " of its " +
                           std::to_string(h.signalCount) + " signals.");
    std::int64_t frameSamples = 0;
    for (int i = 0; i < h.signalCount; ++i) {
        const Line& line = lines[std::size_t(1 + i)];
        Signal s;
        if (const std::string why = parseSignalLine(line, s); !why.empty())
            return fail(line.number, "signal " + std::to_string(i + 1) + ": " + why);
        frameSamples += s.samplesPerFrame;
        if (!h.signals.empty()) {
            const Signal& before = h.signals.back();
            if (before.file == s.file) {
                if (before.format != s.format)
                    return fail(line.number, "signal " + std::to_string(i + 1) + " is in format " +
                                                 std::to_string(s.format) +
                                                 " where the others "
                                                 "of '" +
                                                 s.file + "' are in format " +
                                                 std::to_string(before.format) + ".");
                s.byteOffset = before.byteOffset;
            } else if (s.format != 0) {
                for (const Signal& other : h.signals)
                    if (other.file == s.file && other.format != 0)
                        return fail(line.number, "the signals of '" + s.file +
                                                     "' are not listed one after another.");
            }
        }
        h.signals.push_back(std::move(s));
    }
    if (frameSamples > 65536)
        return fail(0, "its frame holds " + std::to_string(frameSamples) +
                           " samples, more than the 65,536 read here.");
    return h;
}

} // namespace capture::wfdb
