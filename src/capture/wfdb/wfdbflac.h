#pragma once

// WFDB's FLAC formats (508, 516, 524: 8, 16, 24 bits): a signal file that is a FLAC
// stream, each signal of the group one of its channels, decoded through libFLAC a FLAC
// frame at a time.

#include "capture/wfdb/wfdbsamples.h"

namespace capture::wfdb {

// What a FLAC file holds, from its STREAMINFO block.
struct FlacInfo {
    int channels = 0;
    int bitsPerSample = 0;
    std::int64_t samples = 0; // per channel; 0 when the file does not say
};
Result<FlacInfo> flacInfo(const std::string& path);

// The group's samples in WFDB's storage order: `signals` channels of `samplesPerFrame`
// samples each per frame, `frames` frames.
Result<std::unique_ptr<SampleSource>> openFlac(const std::string& path, int format, int signals,
                                               int samplesPerFrame, std::int64_t frames);

} // namespace capture::wfdb
