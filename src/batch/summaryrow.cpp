#include "batch/summaryrow.h"

#include <cstdio>

namespace batch {
namespace {

// The scores' columns, after the figures every file has. Their values come from the
// totals; a file without reference beats leaves them empty.
constexpr const char* kScoreColumns = "reference_beats,sensitivity,positive_predictivity";

std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Reference beats, sensitivity and positive predictivity in %, to two decimals.
std::string scoreFields(const analysis::Totals* totals)
{
    if (!totals || !totals->score)
        return ",,";
    const auto& s = *totals->score;
    auto percent = [](std::size_t part, std::size_t whole) {
        return whole == 0 ? std::string() : fixed(100.0 * double(part) / double(whole), 2);
    };
    return std::to_string(s.references) + "," + percent(s.matched, s.references) + "," +
           percent(s.matched, s.detected);
}

} // namespace

std::string summaryHeader()
{
    return std::string("file,status,seconds,beats,mean_rate,beat_log,") + kScoreColumns + "\n";
}

std::string summaryRow(const std::string& file, bool ok, const std::string& beatLog,
                       const analysis::Totals* totals)
{
    std::string row = csvField(file) + (ok ? ",ok," : ",failed,");
    if (totals) {
        row += fixed(totals->seconds, 3) + "," + std::to_string(totals->beats) + ",";
        if (totals->meanRate)
            row += fixed(*totals->meanRate, 1);
    } else {
        row += ",,";
    }
    return row + "," + csvField(beatLog) + "," + scoreFields(totals) + "\n";
}

std::size_t csvRecordLength(std::string_view text)
{
    std::size_t i = 0;
    while (true) { // a field at i
        if (i < text.size() && text[i] == '"') {
            for (++i;; ++i) {
                if (i >= text.size())
                    return 0; // a quote left open
                if (text[i] != '"')
                    continue;
                if (i + 1 < text.size() && text[i + 1] == '"')
                    ++i; // a doubled quote
                else
                    break;
            }
            ++i; // past the closing quote
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '"')
                ++i;
            if (i < text.size() && text[i] == '"')
                return 0; // a quote inside a field that was not quoted
        }
        if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i; // CRLF, as RFC 4180 ends its lines
        if (i >= text.size())
            return 0;
        if (text[i] == '\n')
            return i + 1;
        if (text[i] != ',')
            return 0;
        ++i;
    }
}

} // namespace batch
