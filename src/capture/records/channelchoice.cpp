#include "capture/records/channelchoice.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

namespace capture {

namespace {

std::string trimmed(const std::string& s)
{
    const auto begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

} // namespace

// ECG or EKG alone or before a lead ("ECG II", "EKG-V1"), or a lead alone: I, II, III,
// aVR, aVL, aVF, V1 to V9, the modified limb leads MLI, MLII, MLIII and MV1 to MV6, D1 to
// D3.
bool isEcgLabel(const std::string& label)
{
    std::string s = upper(trimmed(label));
    for (const char* prefix : {"ECG", "EKG"}) {
        if (s.starts_with(prefix)) {
            s.erase(0, 3);
            s.erase(0, s.find_first_not_of(" -_:."));
            if (s.empty())
                return true;
            break;
        }
    }
    if (s.starts_with("LEAD"))
        s = trimmed(s.substr(4));
    static const std::set<std::string> leads = {"I",   "II",  "III",  "AVR",   "AVL", "AVF", "V1",
                                                "V2",  "V3",  "V4",   "V5",    "V6",  "V7",  "V8",
                                                "V9",  "MLI", "MLII", "MLIII", "ML",  "MV1", "MV2",
                                                "MV3", "MV4", "MV5",  "MV6",   "D1",  "D2",  "D3"};
    return leads.contains(s);
}

bool isBeatAnnotation(const std::string& text)
{
    const std::string s = trimmed(text);
    // The symbols of WFDB's beat codes.
    static const std::set<std::string> symbols = {"N", "L", "R", "a", "V", "F", "J", "A", "S",
                                                  "E", "j", "/", "Q", "B", "e", "n", "f", "r"};
    if (symbols.contains(s))
        return true;
    const std::string u = upper(s);
    auto word = [&u](const std::string& w) {
        return u.starts_with(w) &&
               (u.size() == w.size() || !std::isalpha(static_cast<unsigned char>(u[w.size()])));
    };
    return word("BEAT") || word("QRS") || word("R PEAK") || word("R-PEAK");
}

double voltsOf(const std::string& text)
{
    std::string unit = text;
    unit.erase(std::remove(unit.begin(), unit.end(), ' '), unit.end());
    if (unit == "V")
        return 1;
    if (unit == "mV")
        return 1e-3;
    if (unit == "uV" || unit == "\u00b5V" || unit == "\xb5V")
        return 1e-6;
    if (unit == "nV")
        return 1e-9;
    return 0;
}

Result<int> chooseChannel(const Record& record, const std::string& choice)
{
    const auto& list = record.channels();
    const std::string wanted = trimmed(choice);
    if (wanted.empty()) {
        for (const ChannelInfo& c : list)
            if (isEcgLabel(c.label))
                return c.number;
        return 1;
    }
    if (std::all_of(wanted.begin(), wanted.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const unsigned long n = wanted.size() > 9 ? 0 : std::stoul(wanted);
        if (n >= 1 && n <= list.size())
            return int(n);
    }
    for (const ChannelInfo& c : list)
        if (upper(c.label) == upper(wanted))
            return c.number;
    std::string names;
    for (const ChannelInfo& c : list) {
        if (names.size() > 200) {
            names += ", ...";
            break;
        }
        names += (names.empty() ? "" : ", ") + std::to_string(c.number) +
                 (c.label.empty() ? "" : " " + c.label);
    }
    return Error{ErrorCode::Unreadable, "Record '" + record.path() + "' has no channel '" + wanted +
                                            "': its channels are " + names +
                                            " (see --list-channels)."};
}

std::string formatChannelList(const Record& record)
{
    const auto choice = chooseChannel(record, "");
    const int chosen = choice ? *choice : 1;
    char heading[160];
    std::snprintf(heading, sizeof heading,
                  " (%s, %.1f s; give --channel the number or the label):\n",
                  record.format().c_str(), record.seconds());
    std::string text = "Channels of '" + record.path() + "'" + heading;
    std::size_t width = 5;
    for (const ChannelInfo& c : record.channels())
        width = std::max(width, c.label.size());
    const std::size_t numberWidth = std::to_string(record.channels().size()).size();
    for (const ChannelInfo& c : record.channels()) {
        const std::string number = std::to_string(c.number);
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g Hz", c.rate);
        std::string line = "  " + std::string(numberWidth - number.size(), ' ') + number + "  " +
                           c.label + std::string(width - c.label.size(), ' ') + "  " + rate + "  " +
                           (c.unit.empty() ? "(no unit)" : c.unit);
        if (c.number == chosen)
            line += "  (default)";
        text += line + '\n';
    }
    return text;
}

} // namespace capture
