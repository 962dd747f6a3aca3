#pragma once

#include "capture/source.h"

#include <optional>
#include <string>
#include <vector>

namespace capture {

// A PortAudio device with input channels, as --list-inputs shows it.
struct InputInfo {
    int number = 0;         // PortAudio's device index
    std::string name;       // "host API: device", PortAudio's words; " #2", " #3" on a repeat
    bool isDefault = false; // PortAudio's default input
};

// The input devices in PortAudio's order. Empty when there is none or PortAudio cannot
// start. Window thread only, as every PortAudio call of the program.
std::vector<InputInfo> listInputs();

// What --list-inputs prints: a heading and one line per device ("  3  ALSA: pulse
// (default)"), or a line saying that there is none. Ends with a newline.
std::string formatInputList(const std::vector<InputInfo>& inputs);

// An input device the user named: by its number if it has one, else by its name in
// listInputs().
struct DeviceRef {
    std::optional<int> number;
    std::string name;
};

struct DeviceLookup {
    int index = -1;     // PortAudio's device index when found
    std::string name;   // its name in listInputs()
    OpenResult failure; // code 0 when found; else MMSYSERR_BADDEVICEID and why
};

// Looks the device up. PortAudio must be initialised (a PortAudioSession alive).
DeviceLookup lookUpInputDevice(const DeviceRef& device);

} // namespace capture
