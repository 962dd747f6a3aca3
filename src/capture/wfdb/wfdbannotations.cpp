#include "capture/wfdb/wfdbannotations.h"

#include <charconv>

namespace capture::wfdb {

namespace {

// The pseudo-codes, in the word's top 6 bits.
constexpr int kSkip = 59, kNum = 60, kSub = 61, kChn = 62, kAux = 63;
constexpr int kNote = 22;

std::string printable(std::string s)
{
    while (!s.empty() && s.back() == '\0')
        s.pop_back();
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return s;
}

} // namespace

std::string annotationSymbol(int code)
{
    static const char* const symbols[] = {
        " ", "N",     "L", "R",     "a", "V", "F", "J", "A",  "S", "E", "j", "/", "Q",
        "~", nullptr, "|", nullptr, "s", "T", "*", "D", "\"", "=", "p", "B", "^", "t",
        "+", "u",     "?", "!",     "[", "]", "e", "n", "@",  "x", "f", "(", ")", "r"};
    if (code >= 0 && code < int(std::size(symbols)) && symbols[code])
        return symbols[code];
    return "[" + std::to_string(code) + "]";
}

bool isBeatCode(int code)
{
    return (code >= 1 && code <= 13) || code == 25 || code == 30 || code == 34 || code == 35 ||
           code == 38 || code == 41;
}

Result<Annotations> parseAnnotations(const std::vector<std::uint8_t>& b, const std::string& file)
{
    auto fail = [&file](std::size_t at, const std::string& why) {
        return Error{ErrorCode::Unreadable,
                     "annotation file '" + file + "', byte " + std::to_string(at) + ": " + why};
    };
    auto word = [&b](std::size_t at) { return unsigned(b[at] | b[at + 1] << 8); };
    Annotations out;
    std::int64_t time = 0;
    int channel = 0, num = 0;
    Annotation* last = nullptr;
    std::size_t at = 0;
    while (at < b.size()) {
        if (at + 2 > b.size())
            return fail(at, "the file ends inside a word: it is cut short.");
        const unsigned w = word(at);
        const int code = int(w >> 10);
        const int data = int(w & 0x3ff);
        at += 2;
        if (w == 0)
            break; // the end mark
        switch (code) {
        case kSkip: {
            if (at + 4 > b.size())
                return fail(at, "the file ends inside a SKIP's interval: it is cut short.");
            // The interval as a PDP-11 long: its high word first.
            const auto skip = std::int32_t(std::uint32_t(word(at)) << 16 | word(at + 2));
            at += 4;
            time += skip;
            if (time < 0)
                return fail(at, "a SKIP takes the time before the record's start.");
            break;
        }
        case kNum:
            num = data;
            if (last)
                last->num = num;
            break;
        case kSub:
            if (last)
                last->subtype = data;
            break;
        case kChn:
            channel = data;
            if (last)
                last->channel = channel;
            break;
        case kAux:
            if (at + std::size_t(data) > b.size())
                return fail(at, "the file ends inside an aux text of " + std::to_string(data) +
                                    " bytes: it is cut short.");
            if (last)
                last->aux = printable(std::string(b.begin() + std::ptrdiff_t(at),
                                                  b.begin() + std::ptrdiff_t(at + data)));
            at += std::size_t(data + (data & 1)); // padded to a whole word
            break;
        default:
            time += data;
            if (time >= (std::int64_t(1) << 48))
                return fail(at, "its times run beyond any record's length.");
            out.list.push_back(Annotation{time, code, 0, channel, num, {}});
            last = &out.list.back();
            break;
        }
    }
    // A file written with a resolution of its own says so in a note at sample 0.
    if (!out.list.empty() && out.list.front().code == kNote && out.list.front().sample == 0) {
        const std::string& aux = out.list.front().aux;
        const std::string tag = "## time resolution: ";
        if (aux.starts_with(tag)) {
            double r = 0;
            const char* begin = aux.data() + tag.size();
            const auto [ptr, ec] = std::from_chars(begin, aux.data() + aux.size(), r);
            if (ec == std::errc() && ptr != begin && r > 0 && r < 1e9)
                out.resolution = r;
            out.list.erase(out.list.begin());
        }
    }
    return out;
}

} // namespace capture::wfdb
