#pragma once

#include "capture/core/result.h"
#include "capture/records/record.h"

#include <memory>
#include <string>
#include <vector>

namespace capture {

// A biomedical record that libbiosig reads (WFDB, EDF, EDF+, BDF, GDF, SCP-ECG, HL7aECG,
// ...): its channels and the reference beats it carries. Used by one thread at a time;
// the handle is libbiosig's and closed with the record.
class BiosigRecord {
public:
    // Fails with ErrorCode::Unreadable and a reason naming the file: it cannot be opened,
    // libbiosig does not know its format (or knows it but cannot read it), a WFDB header
    // whose data file is missing or short, a record without channels.
    // *unknownFormat, when given, tells whether it failed because libbiosig does not know
    // the format at all.
    static Result<std::unique_ptr<BiosigRecord>> open(const std::string& path,
                                                      bool* unknownFormat = nullptr);
    ~BiosigRecord();
    BiosigRecord(const BiosigRecord&) = delete;
    BiosigRecord& operator=(const BiosigRecord&) = delete;

    const std::string& path() const;
    std::string format() const; // libbiosig's name of it: "MIT", "EDF", "BDF", "GDF", ...
    const std::vector<ChannelInfo>& channels() const;
    double seconds() const; // the record's length

    // The channel `choice` names (--channel): a number from 1, else a label (in any case,
    // spaces around it ignored); "" for the first channel labelled like an ECG lead, else
    // the first. Fails naming the record and its channels when there is no such channel.
    Result<int> chooseChannel(const std::string& choice) const;

    // The reference beats the record carries, in seconds from its start, ascending: a WFDB
    // record's annotations (the .atr beside the header) of the beat types, an EDF+ or GDF
    // file's annotations that name a beat. Empty when it has none; hasBeats() then says
    // false.
    std::vector<double> referenceBeats() const;
    bool hasBeats() const;

    struct Impl; // libbiosig's header, and what is known of a WFDB record
    Impl& impl() const;

private:
    explicit BiosigRecord(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// What --list-channels prints for a record: a heading, then one line per channel
// ("  1  MLII  360 Hz  mV"), the default channel marked. Ends with a newline.
std::string formatChannelList(const BiosigRecord& record);

} // namespace capture
