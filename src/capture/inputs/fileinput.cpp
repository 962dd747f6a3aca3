#include "capture/inputs/fileinput.h"

#include "capture/biosig/biosigprocess.h"
#include "capture/biosig/recordchecks.h"
#include "capture/edf/edfrecord.h"
#include "capture/inputs/audiorecord.h"
#include "capture/records/channelchoice.h"
#include "capture/records/recordreader.h"
#include "capture/sources/filereader.h"
#include "capture/wfdb/wfdbrecord.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sys/stat.h>

namespace capture {

namespace {

std::string audioReason(const std::string& path, const std::string& why)
{
    return "Audio file '" + path + "': " + why;
}

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool endsWithDat(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string end = path.substr(path.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return end == ".dat";
}

// The file a name stands for: a WFDB record named as the field's tools name it, without
// its ".hea", is its header.
std::string fileOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        if (const auto header = wfdb::wfdbHeaderFor(path))
            return *header;
    return path;
}

// The record in the file, by what its content is, when libsndfile could not decode it
// (`audio` says why): an EDF or BDF file by its fixed header, a WFDB header by its record
// line, then whatever libbiosig reads, in a child process. A file that is a sound format
// by its first bytes is refused, not handed to libbiosig.
Result<std::unique_ptr<Record>> openRecord(const std::string& path, const Error& audio,
                                           const RecordOptions& records)
{
    if (wfdb::looksLikeWfdbHeader(path) && !looksLikeEdf(path))
        return wfdb::openWfdbRecord(path, records.annotator);
    if (looksLikeEdf(path))
        return openEdfRecord(path);
    if (endsWithDat(path))
        if (const auto header = wfdb::wfdbHeaderFor(path); header && *header != path)
            return Error{ErrorCode::Unreadable,
                         "'" + path + "' is the signal file of a WFDB record: name its header, '" +
                             *header + "'."};
    if (looksLikeSoundFile(path))
        return Error{audio.code, audioReason(path, audio.reason) +
                                     " Its first bytes are a sound format's, so it is not read "
                                     "as a record."};
    if (records.childProgram.empty())
        return Error{ErrorCode::Unreadable,
                     audioReason(path, audio.reason) +
                         " Nor is it an EDF, BDF or WFDB record, and this run has no reader of "
                         "the other record formats."};
    bool unknown = false;
    BiosigChild child;
    child.program = records.childProgram;
    auto record = openBiosigRecord(path, child, &unknown);
    if (!record && unknown)
        return Error{audio.code, audioReason(path, audio.reason) +
                                     " Nor is it a record format libbiosig knows."};
    return record;
}

} // namespace

Result<std::unique_ptr<Record>> openInputRecord(const std::string& name,
                                                const RecordOptions& records)
{
    const std::string path = fileOf(name);
    auto audio = FileReader::open(path);
    if (audio)
        return audioRecord(path, std::move(audio).value(), 0);
    if (!isRegularFile(path))
        return Error{audio.error().code, audioReason(path, audio.error().reason)};
    return openRecord(path, audio.error(), records);
}

std::vector<std::string> inputFilesOf(const std::string& name, const RecordOptions& records)
{
    auto record = openInputRecord(name, records);
    if (!record)
        return {fileOf(name)};
    return (*record)->files();
}

Result<std::unique_ptr<SampleReader>> openFileInput(const std::string& name,
                                                    const std::string& channel,
                                                    const InputWarning& warning,
                                                    const RecordOptions& records)
{
    const std::string path = fileOf(name);
    auto audio = FileReader::open(path);
    if (audio) {
        if (!channel.empty())
            return Error{ErrorCode::Unreadable,
                         audioReason(path, "--channel applies to a record of biosignals; an "
                                           "audio file's channels are mixed to one.")};
        return std::unique_ptr<SampleReader>(std::move(audio).value());
    }
    // A FIFO, a device or a missing file is what libsndfile said it is.
    if (!isRegularFile(path))
        return Error{audio.error().code, audioReason(path, audio.error().reason)};
    auto record = openRecord(path, audio.error(), records);
    if (!record)
        return record.error();
    auto reader = RecordReader::open(std::move(record).value(), channel, warning);
    if (!reader)
        return reader.error();
    return std::unique_ptr<SampleReader>(std::move(reader).value());
}

Result<ReferenceBeats> fileReferenceBeats(const std::string& name, const RecordOptions& records)
{
    const std::string path = fileOf(name);
    auto audio = FileReader::open(path);
    if (audio)
        return Error{ErrorCode::Unreadable,
                     "'" + path + "' is an audio file: it carries no reference beats."};
    if (!isRegularFile(path))
        return Error{audio.error().code, audioReason(path, audio.error().reason)};
    auto record = openRecord(path, audio.error(), records);
    if (!record)
        return record.error();
    ReferenceBeats beats;
    beats.times = (*record)->referenceBeats();
    if (beats.times.empty())
        return Error{ErrorCode::Unreadable,
                     "Record '" + path + "' carries no reference beats (annotations of beats: " +
                         "a WFDB record's annotation file beside its header, an EDF+ file's "
                         "annotations)."};
    beats.source = (*record)->beatsSource();
    beats.frameRate = (*record)->frameRate();
    beats.seconds = (*record)->seconds();
    // WFDB's VFON and VFOFF, as their symbols (with any aux text after a space).
    auto is = [](const std::string& text, char symbol) {
        return !text.empty() && text[0] == symbol && (text.size() == 1 || text[1] == ' ');
    };
    std::optional<double> open;
    for (const RecordAnnotation& a : (*record)->annotations()) {
        if (is(a.text, '[') && !open) {
            open = a.onset;
        } else if (is(a.text, ']') && open) {
            beats.flutter.emplace_back(*open, a.onset);
            open.reset();
        }
    }
    if (open)
        beats.flutter.emplace_back(*open, std::max(*open, beats.seconds));
    return beats;
}

Result<std::string> listFileChannels(const std::string& name, const RecordOptions& records)
{
    const std::string path = fileOf(name);
    auto audio = FileReader::open(path);
    if (audio)
        return "'" + path + "' is an audio file: its channels are mixed to one.\n";
    if (!isRegularFile(path))
        return Error{audio.error().code, audioReason(path, audio.error().reason)};
    auto record = openRecord(path, audio.error(), records);
    if (!record)
        return record.error();
    return formatChannelList(**record);
}

} // namespace capture
