#include "capture/inputs/fileinput.h"

#include "capture/biosig/biosigreader.h"
#include "capture/biosig/biosigrecord.h"
#include "capture/sources/filereader.h"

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

// The record, when libsndfile could not decode the file; the error says what both found
// when neither knows it.
Result<std::unique_ptr<BiosigRecord>> openRecord(const std::string& path, const Error& audio)
{
    bool unknown = false;
    auto record = BiosigRecord::open(path, &unknown);
    if (!record && unknown)
        return Error{audio.code, audioReason(path, audio.reason) +
                                     " Nor is it a record format libbiosig knows."};
    return record;
}

} // namespace

Result<std::unique_ptr<SampleReader>> openFileInput(const std::string& path,
                                                    const std::string& channel,
                                                    const InputWarning& warning,
                                                    const RecordOptions&)
{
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
    auto record = openRecord(path, audio.error());
    if (!record)
        return record.error();
    auto reader = BiosigReader::open(std::move(record).value(), channel, warning);
    if (!reader)
        return reader.error();
    return std::unique_ptr<SampleReader>(std::move(reader).value());
}

Result<ReferenceBeats> fileReferenceBeats(const std::string& path, const RecordOptions&)
{
    auto audio = FileReader::open(path);
    if (audio)
        return Error{ErrorCode::Unreadable,
                     "'" + path + "' is an audio file: it carries no reference beats."};
    if (!isRegularFile(path))
        return Error{audio.error().code, audioReason(path, audio.error().reason)};
    auto record = openRecord(path, audio.error());
    if (!record)
        return record.error();
    ReferenceBeats beats;
    beats.times = (*record)->referenceBeats();
    if (beats.times.empty())
        return Error{ErrorCode::Unreadable,
                     "Record '" + path + "' carries no reference beats (annotations of beats: " +
                         "a WFDB record's .atr beside its header, an EDF+ file's annotations)."};
    if ((*record)->format() == "MIT") {
        const auto dot = path.rfind('.');
        beats.source = "'" + (dot == std::string::npos ? path : path.substr(0, dot)) + ".atr'";
    } else {
        beats.source = "the annotations of '" + path + "'";
    }
    return beats;
}

Result<std::string> listFileChannels(const std::string& path, const RecordOptions&)
{
    auto audio = FileReader::open(path);
    if (audio)
        return "'" + path + "' is an audio file: its channels are mixed to one.\n";
    if (!isRegularFile(path))
        return Error{audio.error().code, audioReason(path, audio.error().reason)};
    auto record = openRecord(path, audio.error());
    if (!record)
        return record.error();
    return formatChannelList(**record);
}

} // namespace capture
