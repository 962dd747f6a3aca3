#pragma once

// One channel of a WFDB record as a ChannelStream: its samples picked out of its group's
// frames, summed for format 8, deskewed, scaled to its units, its checksum verified at the
// end; and a multi-segment record's channel as its segments' pieces one after another.

#include "capture/records/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace capture::wfdb {

// Where one signal of one (single-segment) record is, and how to read it.
struct SignalPlan {
    std::string dataPath; // the data file; unused for format 0
    int format = 16;
    std::int64_t byteOffset = 0;
    int frameSamples = 1; // samples of a frame in the data file (its whole group)
    int first = 0;        // this signal's first sample in a frame of the group
    int samplesPerFrame = 1;
    std::int64_t frames = 0; // frames to read
    std::int64_t skew = 0;
    std::int64_t initial = 0;
    double gain = 200;
    std::int64_t baseline = 0;
    std::optional<int> checksum; // verified at the end when set
    std::string what;            // "WFDB record '100.hea', signal 1 (MLII)", for errors
};

// A piece of a channel: a plan, or (no plan) a gap of `samples` NaNs.
struct Piece {
    std::optional<SignalPlan> plan;
    std::int64_t samples = 0; // the channel's samples (frames x samples per frame)
};

// The channel made of its pieces, each opened when reached.
std::unique_ptr<ChannelStream> channelStream(std::vector<Piece> pieces);

} // namespace capture::wfdb
