#pragma once

// The recording inputs a user can choose with --input: PortAudio's default input, an
// input device by number or name (listInputs()), the synthetic electrocardiogram, or an
// audio file. The only place of the capture side that knows the command line's words.

#include "capture/core/result.h"
#include "capture/core/source.h"
#include "capture/inputs/fileinput.h"
#include "capture/sources/inputlist.h"
#include "capture/sources/steppedsource.h"

#include <memory>
#include <string>
#include <vector>

namespace capture {

struct InputSpec {
    enum class Kind { Default, Demo, DeviceNumber, DeviceName, File };
    Kind kind = Kind::Default;
    double beatsPerMinute = 72; // Demo
    int deviceNumber = -1;      // DeviceNumber: PortAudio's device index
    std::string deviceName;     // DeviceName: as listInputs() names it
    std::string path;           // File: as given
    std::string channel;        // File: the record's channel (--channel), "" for the default
    RecordOptions records;      // File: how a record is read

    bool operator==(const InputSpec&) const = default;
};

// Reads the text of --input: "default"; "demo" (72 per minute); "demo:BPM", BPM a plain
// decimal number from 20 to 300; all digits: a device number; the path of an existing
// file: that file; anything else: a device name. An error saying why for an empty text, a
// bad rate or a device number out of range.
// A record's header named without its ".hea" (".../wfdb/100") is that record. `records`
// goes into a file's spec.
Result<InputSpec> parseInputSpec(const std::string& text, const RecordOptions& records = {});

// At start-up: whether the input can be used (the default input and the demo always can;
// the default input's own faults show when recording starts). If not, a reason for the
// user: no such device, a device without input channels, a file neither libsndfile nor
// libbiosig reads (openFileInput()), or that does not exist (a name no device has that
// holds a slash or ends in a sound file's extension).
Status checkInput(const InputSpec& input);

// What the device opens for this input in the live program: a PortAudio source for the
// devices, a PacedSource (real time) on the demo signal or the file. Opening a file that
// cannot be read fails with ErrorCode::Unreadable, a device that is not there with
// ErrorCode::NoDevice; the reason names the input.
// A record's warnings go to `warning`.
SourceFactory makeSourceFactory(const InputSpec& input, InputWarning warning = {});

// For a run on a simulated clock: a feed on the demo signal or the file, whose sources
// SteppedSource::factory(feed) makes. An error for a device, which cannot be played at any
// pace but its own.
Result<std::shared_ptr<SteppedSource::Feed>> makeSteppedFeed(const InputSpec& input,
                                                             InputWarning warning = {});

// The extensions of the files a user opens as inputs ("Open recording…"): sound files
// libsndfile decodes, and the records of the field's formats. Lowercase, with the dot.
const std::vector<std::string>& soundFileExtensions();
const std::vector<std::string>& recordFileExtensions();

// What --list-inputs prints: a heading and one line per device ("  3  ALSA: pulse
// (default)"), or a line saying that there is none. Ends with a newline.
std::string formatInputList(const std::vector<InputInfo>& inputs);

} // namespace capture
