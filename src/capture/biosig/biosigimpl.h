#pragma once

// The open record's library state, shared by the record and its reader: libedf's for
// EDF, EDF+, BDF and BDF+, libbiosig's for the rest. Only this folder includes them.

#include "capture/biosig/biosigrecord.h"
#include "capture/biosig/wfdbheader.h"

#include <biosig.h>
#include <edflib.h>
#include <memory>
#include <optional>

namespace capture {

struct BiosigRecord::Impl {
    std::string path;
    HDRTYPE* hdr = nullptr; // libbiosig's, for all but the EDF family
    // libedf's, for EDF, EDF+, BDF and BDF+ (libbiosig 3.0.1 reads an EDF+ file's data
    // records after the first from the wrong place): its handle, -1 for none.
    int edf = -1;
    std::unique_ptr<edf_hdr_struct> edfHeader;
    std::vector<double> edfBeats;   // seconds
    std::optional<WfdbHeader> wfdb; // for a WFDB record: its header as checked
    std::vector<ChannelInfo> channels;
    std::vector<int> index; // libbiosig's index of each channel of `channels`

    ~Impl()
    {
        if (edf >= 0)
            edfclose_file(edf);
        if (hdr) {
            sclose(hdr);
            destructHDR(hdr);
        }
    }
};

} // namespace capture
