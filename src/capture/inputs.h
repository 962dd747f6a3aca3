#pragma once

// The recording inputs a user can choose with --input: PortAudio's default input, an
// input device by number or name (listInputs()), the synthetic electrocardiogram, or an
// audio file.

#include "capture/inputlist.h"
#include "capture/source.h"
#include "capture/steppedsource.h"

#include <memory>
#include <optional>
#include <string>

namespace capture {

struct InputSpec {
    enum class Kind { Default, Demo, DeviceNumber, DeviceName, File };
    Kind kind = Kind::Default;
    double beatsPerMinute = 72; // Demo
    int deviceNumber = -1;      // DeviceNumber: PortAudio's device index
    std::string deviceName;     // DeviceName: as listInputs() names it
    std::string path;           // File: as given

    bool operator==(const InputSpec&) const = default;
};

// Reads the text of --input: "default"; "demo" (72 per minute); "demo:BPM", BPM a plain
// decimal number from 20 to 300; all digits: a device number; the path of an existing
// file: that file; anything else: a device name. std::nullopt with *error saying why for
// an empty text, a bad rate or a device number out of range.
std::optional<InputSpec> parseInputSpec(const std::string& text, std::string* error);

// At start-up: whether the input can be used, "" when it can (the default input and the
// demo always can; the default input's own faults show when recording starts). Otherwise
// a reason for the user: no such device, a device without input channels, a file that is
// not audio libsndfile can decode.
std::string checkInput(const InputSpec& input);

// What WAVE_MAPPER opens for this input in the live program: a PortAudio source for the
// devices, a PacedSource (real time) on the demo signal or the file. Opening a file that
// cannot be read fails waveInOpen with MMSYSERR_READERROR, a device that is not there
// with MMSYSERR_BADDEVICEID; the error text names the input and the reason.
SourceFactory makeSourceFactory(const InputSpec& input);

// For a run on a simulated clock: a feed on the demo signal or the file, to install with
// setSourceFactory(SteppedSource::factory(feed)). nullptr with *error for a device, which
// cannot be played at any pace but its own.
std::shared_ptr<SteppedSource::Feed> makeSteppedFeed(const InputSpec& input, std::string* error);

} // namespace capture
