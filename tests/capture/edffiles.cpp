#include "edffiles.h"

#include <algorithm>
#include <cmath>
#include <edflib.h>
#include <gtest/gtest.h>

bool writeEdf(const std::filesystem::path& path, const std::vector<EdfSignal>& channels,
              const std::vector<EdfAnnotation>& annotations, bool bdf)
{
    const int handle = edfopen_file_writeonly(
        path.c_str(), bdf ? EDFLIB_FILETYPE_BDFPLUS : EDFLIB_FILETYPE_EDFPLUS,
        int(channels.size()));
    if (handle < 0) {
        ADD_FAILURE() << "libedf cannot write " << path << ": " << handle;
        return false;
    }
    // Room for 3 annotations in each data record (libedf's default is 1).
    edf_set_number_of_annotation_signals(handle, 3);
    std::size_t seconds = 0;
    for (int i = 0; i < int(channels.size()); ++i) {
        const EdfSignal& s = channels[std::size_t(i)];
        edf_set_samplefrequency(handle, i, s.rate);
        edf_set_physical_minimum(handle, i, s.physMin);
        edf_set_physical_maximum(handle, i, s.physMax);
        edf_set_digital_minimum(handle, i, bdf ? -8388608 : -32768);
        edf_set_digital_maximum(handle, i, bdf ? 8388607 : 32767);
        edf_set_label(handle, i, s.label.c_str());
        edf_set_physical_dimension(handle, i, s.unit.c_str());
        seconds = std::max(seconds, s.values.size() / std::size_t(s.rate));
    }
    bool ok = true;
    for (std::size_t second = 0; second < seconds && ok; ++second) {
        for (const EdfSignal& s : channels) {
            std::vector<double> block(std::size_t(s.rate), 0.0);
            for (std::size_t k = 0; k < block.size(); ++k)
                if (const std::size_t at = second * block.size() + k; at < s.values.size())
                    block[k] = s.values[at];
            ok = ok && edfwrite_physical_samples(handle, block.data()) == 0;
        }
    }
    for (const EdfAnnotation& a : annotations)
        ok = ok && edfwrite_annotation_utf8(handle, std::llround(a.onset * 10000), -1,
                                            a.text.c_str()) == 0;
    ok = edfclose_file(handle) == 0 && ok;
    if (!ok)
        ADD_FAILURE() << "libedf could not write all of " << path;
    return ok;
}
