#pragma once

#include "capture/core/samplereader.h"
#include "capture/records/record.h"

#include <memory>
#include <string>

namespace capture {

// An audio file seen as a record of one channel, so that what writes any record's channels
// writes a sound file's too: its samples as the monitor hears them (44,100 Hz mono, the
// channels mixed), each a fraction of full scale (no unit, -1 to 1, steps of 1/32,768).
// The channel can be opened once: the file is read as it is converted.
std::unique_ptr<Record> audioRecord(const std::string& path, std::unique_ptr<SampleReader> reader,
                                    double seconds);

} // namespace capture
