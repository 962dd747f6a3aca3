#include "capture/sources/inputlist.h"

#include "capture/portaudio/portaudiosession.h"

#include <algorithm>
#include <map>
#include <portaudio.h>

namespace capture {

namespace {

std::string hostAndDeviceName(const PaDeviceInfo& info)
{
    const PaHostApiInfo* host = Pa_GetHostApiInfo(info.hostApi);
    const std::string device = info.name ? info.name : "";
    return host && host->name ? std::string(host->name) + ": " + device : device;
}

// The devices with input channels, PortAudio being initialised.
std::vector<InputInfo> inputsOfSession()
{
    std::vector<InputInfo> inputs;
    std::map<std::string, int> seen; // name: how often so far
    const PaDeviceIndex defaultInput = Pa_GetDefaultInputDevice();
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info || info->maxInputChannels <= 0)
            continue;
        std::string name = hostAndDeviceName(*info);
        if (const int n = ++seen[name]; n > 1)
            name += " #" + std::to_string(n);
        inputs.push_back({i, std::move(name), i == defaultInput});
    }
    return inputs;
}

} // namespace

std::vector<InputInfo> listInputs()
{
    PortAudioSession session;
    if (!session.ok())
        return {};
    return inputsOfSession();
}

Result<InputInfo> lookUpInputDevice(const DeviceRef& device)
{
    const std::vector<InputInfo> inputs = inputsOfSession();
    const auto match = std::find_if(inputs.begin(), inputs.end(), [&](const InputInfo& input) {
        return device.number ? input.number == *device.number : input.name == device.name;
    });
    if (match != inputs.end())
        return *match;

    std::string reason;
    if (!device.number) {
        reason = "No input device named '" + device.name + "'";
    } else if (const PaDeviceInfo* info =
                   *device.number >= 0 && *device.number < Pa_GetDeviceCount()
                       ? Pa_GetDeviceInfo(*device.number)
                       : nullptr) {
        reason = "Device " + std::to_string(*device.number) + " (" + hostAndDeviceName(*info) +
                 ") has no input channels";
    } else {
        reason = "No input device number " + std::to_string(*device.number);
    }
    return Error{ErrorCode::NoDevice, reason + device.hint};
}

} // namespace capture
