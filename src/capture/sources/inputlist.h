#pragma once

#include "capture/core/result.h"

#include <optional>
#include <string>
#include <vector>

namespace capture {

// A PortAudio device with input channels.
struct InputInfo {
    int number = 0;         // PortAudio's device index
    std::string name;       // "host API: device", PortAudio's words; " #2", " #3" on a repeat
    bool isDefault = false; // PortAudio's default input
};

// The input devices in PortAudio's order. Empty when there is none or PortAudio cannot
// start, as when the audio server does not answer within PortAudioSession's limit.
std::vector<InputInfo> listInputs();

// An input device the user named: by its number if it has one, else by its name in
// listInputs().
struct DeviceRef {
    std::optional<int> number;
    std::string name;
    // Added to the reason when there is no such device: where the user finds the names.
    std::string hint;
};

// Looks the device up. PortAudio must be initialised (a PortAudioSession alive). Fails with
// ErrorCode::NoDevice and why: no such number or name, or a device without input channels.
Result<InputInfo> lookUpInputDevice(const DeviceRef& device);

} // namespace capture
