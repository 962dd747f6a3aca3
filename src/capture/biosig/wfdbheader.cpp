#include "capture/biosig/wfdbheader.h"

#include "cli/numbers.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace capture {

namespace {

// The lines of a header that are not comments or blank, each split at white space.
std::vector<std::vector<std::string>> headerLines(std::istream& in, std::size_t most)
{
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (lines.size() < most && std::getline(in, line)) {
        // A comment is a line of its own that starts with '#' (WFDB has no others).
        if (const auto first = line.find_first_not_of(" \t\r");
            first != std::string::npos && line[first] == '#')
            continue;
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string w; words >> w;)
            fields.push_back(w);
        if (!fields.empty())
            lines.push_back(std::move(fields));
    }
    return lines;
}

bool allDigits(const std::string& s)
{
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number, signed, of at most 9 digits.
bool isInteger(const std::string& s)
{
    const std::size_t digits = s.starts_with('-') || s.starts_with('+') ? 1 : 0;
    return s.size() > digits && s.size() - digits <= 9 && allDigits(s.substr(digits));
}

// A WFDB gain: a decimal number, then optionally the baseline in parentheses and the
// units after a slash ("200", "130(2048)/mV", "1000.5/uV").
bool isGain(const std::string& s)
{
    const std::size_t end = s.find_first_of("(/");
    if (!cli::plainDecimal(s.substr(0, end)))
        return false;
    if (end == std::string::npos)
        return true;
    std::size_t at = end;
    if (s[at] == '(') {
        const std::size_t close = s.find(')', at);
        if (close == std::string::npos || !isInteger(s.substr(at + 1, close - at - 1)))
            return false;
        at = close + 1;
    }
    if (at == s.size())
        return true;
    return s[at] == '/' && at + 1 < s.size() && s.size() - at <= 20;
}

// Bytes that `samples` frames of `signals` signals in `format` take; nullopt for a format
// libbiosig does not read.
std::optional<std::uint64_t> bytesFor(int format, std::uint64_t samples, std::uint64_t signals)
{
    const std::uint64_t n = samples * signals;
    switch (format) {
    case 8:
    case 80:
        return n;
    case 16:
    case 61:
    case 160:
        return 2 * n;
    case 212:
        return (3 * n + 1) / 2;
    case 310:
    case 311:
        return (n + 2) / 3 * 4;
    case 24:
        return 3 * n;
    case 32:
        return 4 * n;
    default:
        return std::nullopt;
    }
}

std::string withCommas(std::uint64_t v)
{
    const std::string digits = std::to_string(v);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace

bool looksLikeWfdbHeader(const std::string& path)
{
    // libbiosig reads any .hea as a WFDB header, however damaged: each is checked.
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".hea")
        return true;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    char start[4096];
    in.read(start, sizeof start);
    const auto n = std::size_t(in.gcount());
    if (n == 0 || std::memchr(start, '\0', n))
        return false;
    std::istringstream text(std::string(start, n));
    const auto lines = headerLines(text, 1);
    // A record line: "100 2 360 650000", a name and a number of signals.
    return !lines.empty() && lines[0].size() >= 2 && allDigits(lines[0][1]);
}

Result<WfdbHeader> checkWfdbRecord(const std::string& path)
{
    const std::string name = "WFDB record '" + path + "'";
    auto fail = [&name](const std::string& why) {
        return Error{ErrorCode::Unreadable, name + ": " + why};
    };
    std::ifstream in(path);
    if (!in)
        return fail(std::string(std::strerror(errno)) + ".");
    // Text only: libbiosig reads the lines as they stand.
    {
        std::ifstream raw(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(raw), {}};
        if (bytes.size() > (1 << 20))
            return fail("the header is larger than a megabyte: it is no WFDB header.");
        std::size_t line = 1;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto u = static_cast<unsigned char>(bytes[i]);
            // libbiosig takes the first field from the line's first character: a line
            // that starts with white space gives it an empty record or file name, which
            // it then opens and dereferences.
            if ((i == 0 || bytes[i - 1] == '\n') && (u == ' ' || u == '\t'))
                return fail("line " + std::to_string(line) +
                            " starts with white space, which libbiosig misreads.");
            if (u == '\n')
                ++line;
            const bool lineEnd =
                u == '\n' || (u == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n');
            if ((u < 0x20 && u != '\t' && !lineEnd) || u >= 0x7f)
                return fail("the header is not plain ASCII text.");
        }
    }
    const auto lines = headerLines(in, 1 + 4096);
    if (lines.empty() || lines[0].size() < 2)
        return fail("the header has no record line.");
    WfdbHeader h;
    const auto& rec = lines[0];
    h.record = rec[0];
    // libbiosig finds the data and annotations by the file's name: the header must be
    // its own record's.
    const std::string stem = std::filesystem::path(path).stem().string();
    if (h.record.substr(0, h.record.find('/')) != stem)
        return fail("its record line names record '" + h.record + "', not '" + stem + "'.");
    if (h.record.find('/') != std::string::npos)
        return fail("it is a multi-segment record, which is not read; name one of its "
                    "segments' headers.");
    const auto signals = cli::wholeNumber(rec[1]);
    if (!signals || *signals < 1)
        return fail("the header gives no signals.");
    if (*signals > 4096)
        return fail("it has more than 4,096 signals.");
    if (rec.size() > 2) {
        const std::string fs = rec[2].substr(0, rec[2].find_first_of("/("));
        const auto rate = cli::plainDecimal(fs);
        if (!rate || !(*rate > 0))
            return fail("its sampling frequency '" + rec[2] + "' is not a number.");
        h.rate = *rate;
    }
    if (rec.size() > 3) {
        // At most 12 digits: no sum of sizes below can overflow.
        if (!allDigits(rec[3]) || rec[3].size() > 12)
            return fail("its number of samples '" + rec[3] +
                        "' is not a whole number below 10^12.");
        h.samples = std::stoull(rec[3]);
    }
    // The base time and date ("12:30:00 22/12/2026"), if any: digits, ':', '.', '/'.
    for (std::size_t k = 4; k < rec.size(); ++k)
        if (rec[k].size() > 16 || rec[k].find_first_not_of("0123456789:./") != std::string::npos)
            return fail("its record line has '" + rec[k] +
                        "' where its start time or date belongs.");
    if (lines.size() > std::size_t(1 + *signals))
        return fail("the header has more lines than its " + std::to_string(*signals) +
                    " signals (what is not a signal must be a comment, '#').");
    if (lines.size() < std::size_t(1 + *signals))
        return fail("the header describes " + std::to_string(lines.size() - 1) + " of its " +
                    std::to_string(*signals) + " signals.");

    // Each data file's signals, in the header's order, with their format and byte offset.
    struct DataFile {
        int format = 0;
        std::uint64_t signals = 0;
        std::uint64_t offset = 0;
    };
    std::map<std::string, DataFile> files;
    std::vector<std::string> order;
    for (int i = 1; i <= *signals; ++i) {
        const auto& f = lines[std::size_t(i)];
        // libbiosig wants what WFDB would let default: the gain, the ADC's resolution and
        // its zero.
        if (f.size() < 5)
            return fail("signal " + std::to_string(i - 1) +
                        " does not give its file, format, gain, ADC resolution and ADC zero.");
        WfdbSignal s;
        s.file = f[0];
        // "212", "212x2", "16:3", "16+512": the format, then samples per frame, skew, offset.
        const std::string& spec = f[1];
        const std::size_t end = spec.find_first_of("x:+");
        const auto format = cli::wholeNumber(spec.substr(0, end));
        if (!format)
            return fail("signal " + std::to_string(i - 1) + " has no format '" + spec + "'.");
        if (spec.find('x') != std::string::npos)
            return fail("signal " + std::to_string(i - 1) +
                        " has several samples a frame, which is not read.");
        s.format = *format;
        std::uint64_t offset = 0;
        if (const auto plus = spec.find('+'); plus != std::string::npos) {
            if (!allDigits(spec.substr(plus + 1)) || spec.size() - plus - 1 > 12)
                return fail("signal " + std::to_string(i - 1) + " has a bad byte offset '" + spec +
                            "'.");
            offset = std::stoull(spec.substr(plus + 1));
        }
        // The fields after the format, each a number as WFDB writes it: the gain ("200",
        // "130(2048)/mV"), the ADC's resolution and zero, the first value, the checksum,
        // the block size. libbiosig reads whatever stands there.
        for (std::size_t k = 2; k < f.size() && k < 8; ++k) {
            const std::string& field = f[k];
            const bool ok = k == 2 ? isGain(field) : isInteger(field);
            if (!ok)
                return fail("signal " + std::to_string(i - 1) + " has '" + field +
                            "' where a number belongs.");
        }
        if (f.size() > 5)
            s.initial = std::stoi(f[5]);
        if (f.size() > 6)
            s.checksum = std::stoi(f[6]);
        if (f.size() > 8) {
            std::string label = f[8];
            for (std::size_t k = 9; k < f.size(); ++k)
                label += " " + f[k];
            s.description = label;
        }
        auto [it, added] = files.try_emplace(s.file);
        if (added) {
            order.push_back(s.file);
            it->second.format = s.format;
            it->second.offset = offset;
        } else if (it->second.format != s.format) {
            return fail("its data file '" + s.file + "' holds signals of different formats.");
        }
        ++it->second.signals;
        h.signals.push_back(std::move(s));
    }

    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    for (const std::string& file : order) {
        const DataFile& d = files[file];
        if (file == "-")
            return fail("its samples come from standard input, which is not read.");
        const std::string where = (dir / file).string();
        struct stat st {};
        if (::stat(where.c_str(), &st) != 0)
            return fail("its data file '" + where + "' cannot be opened: " + std::strerror(errno) +
                        ".");
        if (!S_ISREG(st.st_mode))
            return fail("its data file '" + where + "' is not a regular file.");
        const auto need = bytesFor(d.format, h.samples.value_or(0), d.signals);
        if (!need)
            return fail("its signals are in format " + std::to_string(d.format) +
                        ", which libbiosig does not read.");
        if (h.samples && std::uint64_t(st.st_size) < d.offset + *need)
            return fail("its data file '" + where + "' holds " +
                        withCommas(std::uint64_t(st.st_size)) + " bytes where the header's " +
                        withCommas(*h.samples) + " samples need " + withCommas(d.offset + *need) +
                        ": the file is cut short or not this record's.");
    }
    return h;
}

} // namespace capture
