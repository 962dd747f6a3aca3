#include "capture/biosig/biosigrecord.h"

#include "capture/biosig/biosigimpl.h"
#include "capture/records/channelchoice.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>
#include <sys/stat.h>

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

// WFDB's beat annotation codes (isqrs): NORMAL to NESC (1-11), PACE 12, UNKNOWN 13, BBB
// 25, LEARN 30, AESC 34, SVESC 35, PFUS 38, RONT 41.
bool isWfdbBeat(unsigned code)
{
    return (code >= 1 && code <= 13) || code == 25 || code == 30 || code == 34 || code == 35 ||
           code == 38 || code == 41;
}

// libbiosig's own event codes for a beat: the QRS complex's fiducial point, the R point.
constexpr unsigned kQrsFiducial = 0x0501;
constexpr unsigned kRPoint = 0x0504;

std::string errorText(HDRTYPE* hdr)
{
    std::string why = hdr->AS.B4C_ERRMSG ? hdr->AS.B4C_ERRMSG : "libbiosig cannot read it.";
    // "ERROR BIOSIG4C++ SOPEN(read): Dataformat not known." -> "Dataformat not known."
    for (const char* tag : {"): ", "); "}) {
        if (const auto at = why.find(tag); at != std::string::npos && at < 40) {
            why.erase(0, at + 3);
            break;
        }
    }
    if (!why.empty())
        why[0] = char(std::toupper(static_cast<unsigned char>(why[0])));
    if (!why.empty() && why.back() != '.')
        why += '.';
    return why;
}

// Whether the file is for libedf: it starts as an EDF header ("0", the version, then
// spaces) or a BDF header ("\xff" "BIOSEMI"). Any file that starts with "0" goes there, as
// libbiosig 3.0.1 takes such a file for EDF too and reads a damaged header out of bounds;
// libedf checks the whole header against the file first.
bool looksLikeEdf(const std::string& path)
{
    char start[8] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const std::size_t n = std::fread(start, 1, sizeof start, f);
    std::fclose(f);
    return (n >= 1 && start[0] == '0') || (n == 8 && std::memcmp(start,
                                                                 "\xff"
                                                                 "BIOSEMI",
                                                                 8) == 0);
}

// Whether the file's start names the Alpha-Trace format, which libbiosig 3.0.1 takes it
// for wherever the name stands, then reading companion files it does not check for.
bool mentionsAlphaTrace(const std::string& path)
{
    char start[4096];
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const std::size_t n = std::fread(start, 1, sizeof start, f);
    std::fclose(f);
    const std::string_view text(start, n);
    return text.find("ALPHA-TRACE-MEDICAL") != std::string_view::npos;
}

// libedf's reason for a file it cannot open.
std::string edfError(int code)
{
    switch (code) {
    case EDFLIB_MALLOC_ERROR:
        return "out of memory.";
    case EDFLIB_NO_SUCH_FILE_OR_DIRECTORY:
        return "it cannot be opened.";
    case EDFLIB_FILE_CONTAINS_FORMAT_ERRORS:
        return "its EDF or BDF header does not match the file (damaged, or its size is not "
               "what the header's data records need).";
    case EDFLIB_MAXFILES_REACHED:
        return "too many EDF files are open.";
    case EDFLIB_FILE_READ_ERROR:
        return "it cannot be read.";
    case EDFLIB_FILE_IS_DISCONTINUOUS:
        return "it is a discontinuous EDF+D or BDF+D file, which is not read.";
    default:
        return "libedf cannot read it (error " + std::to_string(code) + ").";
    }
}

} // namespace

BiosigRecord::BiosigRecord(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
BiosigRecord::~BiosigRecord() = default;

Result<std::unique_ptr<BiosigRecord>> BiosigRecord::open(const std::string& path,
                                                         bool* unknownFormat)
{
    if (unknownFormat)
        *unknownFormat = false;
    const std::string name = "Record '" + path + "'";
    auto fail = [&name](const std::string& why) {
        return Error{ErrorCode::Unreadable, name + ": " + why};
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fail(std::string(std::strerror(errno)) + ".");
    if (!S_ISREG(st.st_mode))
        return fail("it is not a regular file.");
    if (mentionsAlphaTrace(path))
        return fail("it reads as an Alpha-Trace recording, which is not read: libbiosig's "
                    "reader of them reads through companion files that may not be there.");
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    if (looksLikeWfdbHeader(path)) {
        auto header = checkWfdbRecord(path);
        if (!header)
            return header.error();
        impl->wfdb = std::move(header).value();
    }
    if (looksLikeEdf(path)) {
        impl->edfHeader = std::make_unique<edf_hdr_struct>();
        edf_hdr_struct& h = *impl->edfHeader;
        if (edfopen_file_readonly(path.c_str(), &h, EDFLIB_READ_ALL_ANNOTATIONS) != 0)
            return fail(edfError(h.filetype));
        impl->edf = h.handle;
        const double duration = double(h.datarecord_duration) / EDFLIB_TIME_DIMENSION;
        for (int i = 0; i < h.edfsignals; ++i) {
            const edf_param_struct& p = h.signalparam[i];
            ChannelInfo info;
            info.number = i + 1;
            info.label = trimmed(p.label);
            info.rate = duration > 0 ? p.smp_in_datarecord / duration : 0;
            info.unit = trimmed(p.physdimension);
            impl->channels.push_back(info);
            impl->index.push_back(i);
        }
        if (impl->channels.empty())
            return fail("it has no channels of samples.");
        for (long long n = 0; n < h.annotations_in_file; ++n) {
            edf_annotation_struct a{};
            if (edf_get_annotation(impl->edf, int(n), &a) == 0 && isBeatAnnotation(a.annotation))
                impl->edfBeats.push_back(double(a.onset) / EDFLIB_TIME_DIMENSION);
        }
        std::sort(impl->edfBeats.begin(), impl->edfBeats.end());
        return std::unique_ptr<BiosigRecord>(new BiosigRecord(std::move(impl)));
    }
    impl->hdr = constructHDR(0, 0);
    if (!impl->hdr)
        return fail("out of memory.");
    // The values as recorded: no sample is replaced by NaN at the edges of the range.
    impl->hdr->FLAG.OVERFLOWDETECTION = 0;
    impl->hdr->FLAG.UCAL = 0;
    impl->hdr = sopen(path.c_str(), "r", impl->hdr);
    HDRTYPE* hdr = impl->hdr;
    if (!hdr)
        return fail("libbiosig cannot open it.");
    if (biosig_check_error(hdr)) {
        const auto code = hdr->AS.B4C_ERRNUM;
        // A file too short for any header libbiosig knows is of no format it knows either.
        const bool notKnown =
            code == B4C_FORMAT_UNKNOWN || hdr->TYPE == noFile || hdr->TYPE == unknown;
        if (notKnown && unknownFormat)
            *unknownFormat = true;
        if (notKnown)
            return fail("its format is not one libbiosig knows (nor is it audio libsndfile "
                        "decodes).");
        if (code == B4C_FORMAT_UNSUPPORTED)
            return fail(std::string("libbiosig knows its format (") + GetFileTypeString(hdr->TYPE) +
                        ") but cannot read it.");
        return fail(errorText(hdr));
    }
    if (hdr->TYPE == noFile || hdr->TYPE == unknown) {
        if (unknownFormat)
            *unknownFormat = true;
        return fail("its format is not one libbiosig knows.");
    }
    const double blocksPerSecond = hdr->SPR > 0 ? hdr->SampleRate / hdr->SPR : 0;
    for (int i = 0; i < int(hdr->NS); ++i) {
        const CHANNEL_TYPE& c = hdr->CHANNEL[i];
        if (c.OnOff != 1 || c.SPR == 0) // annotations, a time axis, or sparse samples
            continue;
        ChannelInfo info;
        info.number = int(impl->channels.size()) + 1;
        info.label = trimmed(c.Label);
        info.rate = blocksPerSecond * c.SPR;
        const char* unit = PhysDim3(c.PhysDimCode);
        info.unit = unit ? unit : "";
        impl->channels.push_back(info);
        impl->index.push_back(i);
    }
    if (impl->channels.empty())
        return fail("it has no channels of samples.");
    if (!(hdr->SampleRate > 0) || !std::isfinite(hdr->SampleRate))
        return fail("its header gives no sampling rate.");
    return std::unique_ptr<BiosigRecord>(new BiosigRecord(std::move(impl)));
}

const std::string& BiosigRecord::path() const
{
    return d->path;
}

std::string BiosigRecord::format() const
{
    if (d->edfHeader) {
        static const char* const names[] = {"EDF", "EDF+", "BDF", "BDF+"};
        const int type = d->edfHeader->filetype;
        return type >= 0 && type < 4 ? names[type] : "EDF";
    }
    const char* name = GetFileTypeString(d->hdr->TYPE);
    return name ? name : "?";
}

const std::vector<ChannelInfo>& BiosigRecord::channels() const
{
    return d->channels;
}

double BiosigRecord::seconds() const
{
    if (d->edfHeader)
        return double(d->edfHeader->file_duration) / EDFLIB_TIME_DIMENSION;
    const HDRTYPE* h = d->hdr;
    if (h->NRec < 0 || !(h->SampleRate > 0))
        return 0;
    return double(h->NRec) * double(h->SPR) / h->SampleRate;
}

BiosigRecord::Impl& BiosigRecord::impl() const
{
    return *d;
}

Result<int> BiosigRecord::chooseChannel(const std::string& choice) const
{
    const auto& list = d->channels;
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
    return Error{ErrorCode::Unreadable, "Record '" + d->path + "' has no channel '" + wanted +
                                            "': its channels are " + names +
                                            " (see --list-channels)."};
}

std::vector<double> BiosigRecord::referenceBeats() const
{
    if (d->edfHeader)
        return d->edfBeats;
    HDRTYPE* h = d->hdr;
    std::vector<double> beats;
    const double rate = h->EVENT.SampleRate > 0 ? h->EVENT.SampleRate : h->SampleRate;
    if (!(rate > 0) || !h->EVENT.TYP || !h->EVENT.POS)
        return beats;
    const bool wfdb = h->TYPE == MIT;
    for (std::size_t i = 0; i < h->EVENT.N; ++i) {
        const unsigned typ = h->EVENT.TYP[i];
        bool beat = false;
        if (wfdb) {
            beat = isWfdbBeat(typ);
        } else if (typ == kQrsFiducial || typ == kRPoint) {
            beat = true;
        } else if (typ < 256) {
            const char* text = GetEventDescription(h, i);
            beat = text && isBeatAnnotation(text);
        }
        if (!beat)
            continue;
        // libbiosig counts a WFDB annotation's sample from 1 less than WFDB does (its
        // first beat of record 100 at sample 76, where WFDB and the record's own
        // annotation file say 77).
        const double position = double(h->EVENT.POS[i]) + (wfdb ? 1.0 : 0.0);
        beats.push_back(position / rate);
    }
    std::sort(beats.begin(), beats.end());
    return beats;
}

bool BiosigRecord::hasBeats() const
{
    return !referenceBeats().empty();
}

std::string formatChannelList(const BiosigRecord& record)
{
    const int chosen = record.chooseChannel("").ok() ? *record.chooseChannel("") : 1;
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
