#pragma once

#include "capture/recording/recordingsource.h"

#include <string>

// The line the program prints when a recording's file is finished: what the file holds,
// and what it lacks ("heart-monitor: recorded 0.703 s (31000 samples) to 'rec.wav'").
std::string recordingReport(const capture::Recording::File& file);

// The message the window shows as soon as writing a recording's file failed: what failed,
// why, and what the file holds.
std::string recordingFailureMessage(const capture::Recording::File& file);
