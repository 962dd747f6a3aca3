#include "capture/convert/csvwriter.h"

#include "capture/convert/outputfile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace capture {

namespace {

// Rows made and written at a time.
constexpr std::uint64_t kBlockRows = 4096;

// Decimals that print a quantised value within a quarter of its step, so that it comes
// back to the same step; -1 where the step is not known. Where a few more give the
// channel's steps exactly (a step of 0.25 from 0: "0.25", not "0.2"), those.
int decimalsFor(double step, double physMin)
{
    if (!(step > 0) || !std::isfinite(step))
        return -1;
    const int least = std::clamp(int(std::ceil(std::log10(2 / step) - 1e-9)), 0, 17);
    auto whole = [](double x) {
        return std::abs(x - std::round(x)) <= 1e-6 * std::max(1.0, std::abs(x));
    };
    for (int d = least; d <= std::min(17, least + 4); ++d) {
        const double scale = std::pow(10.0, d);
        if (whole(step * scale) && whole(physMin * scale))
            return d;
    }
    return least;
}

void appendValue(std::string& out, double v, int decimals)
{
    if (!std::isfinite(v))
        return;
    char text[64];
    if (decimals < 0) {
        std::snprintf(text, sizeof text, "%.17g", v);
        out += text;
        return;
    }
    int n = std::snprintf(text, sizeof text, "%.*f", decimals, v);
    if (std::memchr(text, '.', std::size_t(n))) {
        while (text[n - 1] == '0')
            --n;
        if (text[n - 1] == '.')
            --n;
    }
    std::string_view s(text, std::size_t(n));
    if (s == "-0")
        s = "0";
    out += s;
}

// A CSV field: quoted where it holds a comma, a quote or a line break.
std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + '"';
}

struct Column {
    std::unique_ptr<ChannelStream> stream;
    double rate = 0;
    int decimals = -1;
    std::vector<double> values; // the channel's values from `first` on
    std::uint64_t first = 0;
    bool ended = false;

    // Reads up to the value `last`, keeping those from `from` on.
    Status fill(std::uint64_t from, std::uint64_t last)
    {
        const std::uint64_t drop = std::min<std::uint64_t>(from - first, values.size());
        values.erase(values.begin(), values.begin() + std::ptrdiff_t(drop));
        first += drop;
        while (!ended && first + values.size() <= last) {
            const auto want = std::size_t(last + 1 - first - values.size());
            const std::size_t had = values.size();
            values.resize(had + want);
            const std::size_t got = stream->read(values.data() + had, want);
            values.resize(had + got);
            if (got < want) {
                ended = true;
                return stream->endStatus();
            }
        }
        return {};
    }

    const double* at(std::uint64_t index) const
    {
        return index >= first && index - first < values.size() ? &values[index - first] : nullptr;
    }
};

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

Status writeCsv(Record& record, const std::string& output)
{
    if (Status same = notTheInput(record.path(), output); !same)
        return same;
    std::vector<Column> columns;
    double fastest = 0;
    std::string text = "time_s";
    for (const ChannelInfo& c : record.channels()) {
        auto stream = record.openChannel(c.number);
        if (!stream)
            return stream.error();
        if (!(c.rate > 0))
            return OutputFile::failure(output, "channel " + std::to_string(c.number) +
                                                   " of the record has no rate.");
        columns.push_back(
            {std::move(stream).value(), c.rate, decimalsFor(c.step, c.physMin), {}, 0, false});
        fastest = std::max(fastest, c.rate);
        text += "," + csvField(c.label.empty() ? "signal " + std::to_string(c.number) : c.label);
    }
    text += '\n';
    auto file = OutputFile::create(output, true);
    if (!file)
        return file.error();
    auto index = [fastest](std::uint64_t row, double rate) {
        return std::uint64_t(std::floor(double(row) * rate / fastest));
    };
    for (std::uint64_t row = 0;; row += kBlockRows) {
        for (Column& c : columns)
            if (Status read = c.fill(index(row, c.rate), index(row + kBlockRows - 1, c.rate));
                !read)
                return read;
        bool ended = false;
        for (std::uint64_t i = row; i < row + kBlockRows; ++i) {
            std::string line;
            char time[48];
            std::snprintf(time, sizeof time, "%.6f", double(i) / fastest);
            line += time;
            bool any = false;
            for (const Column& c : columns) {
                line += ',';
                if (const double* v = c.at(index(i, c.rate))) {
                    any = true;
                    appendValue(line, *v, c.decimals);
                }
            }
            if (!any) { // every channel has ended
                ended = true;
                break;
            }
            text += line;
            text += '\n';
        }
        if (!writeAll(file->fd(), text))
            return OutputFile::failure(output, std::string(std::strerror(errno)) + ".");
        text.clear();
        if (ended)
            break;
    }
    return file->commit();
}

} // namespace capture
