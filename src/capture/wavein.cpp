#include "capture/wavein.h"

#include "capture/errortext.h"
#include "capture/source.h"
#include "capture/waveindevice.h"
#include "capture/waveintesthooks.h"

#include <map>
#include <memory>

namespace {

using capture::WaveInDevice;

// The open devices by handle. Window thread only.
struct DeviceTable {
    std::map<HWAVEIN, std::unique_ptr<WaveInDevice>> devices;
    HWAVEIN lastHandle = 0; // handles count up from 1 and are not reused
};

DeviceTable& table()
{
    static DeviceTable t;
    return t;
}

WaveInDevice* find(HWAVEIN hwi)
{
    auto& devices = table().devices;
    const auto it = devices.find(hwi);
    return it == devices.end() ? nullptr : it->second.get();
}

bool isCaptureFormat(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels == 1 && f.nSamplesPerSec == 44100 &&
           f.wBitsPerSample == 16 && f.nBlockAlign == 2 && f.nAvgBytesPerSec == 88200;
}

} // namespace

MMRESULT waveInOpen(HWAVEIN* phwi, std::uint32_t uDeviceID, const WAVEFORMATEX* pwfx,
                    std::uintptr_t dwCallback, std::uintptr_t /*dwInstance*/, std::uint32_t fdwOpen)
{
    capture::forgetFailure();
    if (!phwi || !pwfx)
        return MMSYSERR_INVALPARAM;
    if (uDeviceID != WAVE_MAPPER && uDeviceID != 0)
        return MMSYSERR_BADDEVICEID;
    if (dwCallback != 0 || fdwOpen != CALLBACK_NULL)
        return MMSYSERR_INVALPARAM;
    if (!isCaptureFormat(*pwfx))
        return WAVERR_BADFORMAT;

    std::unique_ptr<capture::Source> source = capture::makeSource();
    if (!source) {
        capture::rememberFailure(MMSYSERR_NODRIVER, "No capture source is installed.");
        return MMSYSERR_NODRIVER;
    }
    auto device = std::make_unique<WaveInDevice>(std::move(source));
    const capture::OpenResult result = device->open();
    if (result.code != MMSYSERR_NOERROR) {
        capture::rememberFailure(result.code, result.reason);
        return result.code;
    }
    if (result.leaveHandleZero) {
        device->close();
        *phwi = 0;
        return MMSYSERR_NOERROR;
    }

    DeviceTable& t = table();
    const HWAVEIN handle = ++t.lastHandle;
    t.devices.emplace(handle, std::move(device));
    *phwi = handle;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, std::uint32_t /*cbwh*/)
{
    WaveInDevice* device = find(hwi);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (!pwh)
        return MMSYSERR_INVALPARAM;
    return device->prepare(*pwh);
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, std::uint32_t /*cbwh*/)
{
    WaveInDevice* device = find(hwi);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (!pwh)
        return MMSYSERR_INVALPARAM;
    return device->addBuffer(*pwh);
}

MMRESULT waveInStart(HWAVEIN hwi)
{
    WaveInDevice* device = find(hwi);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    capture::forgetFailure();
    if (!device->start()) {
        std::string reason = device->startError();
        capture::rememberFailure(MMSYSERR_ERROR,
                                 reason.empty() ? "The capture source did not start." : reason);
        return MMSYSERR_ERROR;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveInGetPosition(HWAVEIN hwi, MMTIME* pmmt, std::uint32_t cbmmt)
{
    WaveInDevice* device = find(hwi);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    // The caller passes 18; anything holding wType and u is enough.
    if (!pmmt || cbmmt < 8)
        return MMSYSERR_INVALPARAM;
    // Bytes are the one kind of time the service gives; other kinds are answered in bytes.
    pmmt->wType = TIME_BYTES;
    pmmt->u.cb = device->position();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN hwi)
{
    WaveInDevice* device = find(hwi);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    device->reset();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN hwi)
{
    auto& devices = table().devices;
    const auto it = devices.find(hwi);
    if (it == devices.end())
        return MMSYSERR_INVALHANDLE;
    // A buffer still queued is handed back first, rather than refusing to close.
    it->second->close();
    devices.erase(it);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInCheckDevice(HWAVEIN hwi, char* text, std::uint32_t cchText)
{
    WaveInDevice* device = find(hwi);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (!text || cchText == 0)
        return MMSYSERR_INVALPARAM;
    const std::string why = device->fault();
    if (why.empty()) {
        text[0] = '\0';
        return MMSYSERR_NOERROR;
    }
    capture::copyText("The recording device stopped: " + why, text, cchText);
    return MMSYSERR_ERROR;
}

namespace capture {

MMRESULT presetPositionForTest(HWAVEIN hwi, std::uint32_t bytes)
{
    WaveInDevice* device = find(hwi);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    device->presetPosition(bytes);
    return MMSYSERR_NOERROR;
}

} // namespace capture
