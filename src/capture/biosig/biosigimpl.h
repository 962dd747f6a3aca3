#pragma once

// libbiosig's header of an open record, shared by the record and its reader; only this
// folder includes libbiosig.

#include "capture/biosig/biosigrecord.h"
#include "capture/biosig/wfdbheader.h"

#include <biosig.h>
#include <optional>

namespace capture {

struct BiosigRecord::Impl {
    std::string path;
    HDRTYPE* hdr = nullptr;
    std::optional<WfdbHeader> wfdb; // for a WFDB record: its header as checked
    std::vector<ChannelInfo> channels;
    std::vector<int> index; // libbiosig's index of each channel of `channels`

    ~Impl()
    {
        if (hdr) {
            sclose(hdr);
            destructHDR(hdr);
        }
    }
};

} // namespace capture
