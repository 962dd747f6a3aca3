#include "capture/wavein/wavein.h"

#include "capture/wavein/errortext.h"
#include "capture/wavein/waveinservice.h"

#include <cassert>

namespace capture {
namespace {

// The service the wave-input functions act on: set and cleared by InstalledWaveIn only.
// Window thread only, as every call.
WaveInService* installed = nullptr;

} // namespace

InstalledWaveIn::InstalledWaveIn(WaveInService& service)
{
    assert(!installed && "one wave-input service at a time");
    installed = &service;
}

InstalledWaveIn::~InstalledWaveIn()
{
    installed = nullptr;
}

WaveInService* installedWaveIn()
{
    return installed;
}

} // namespace capture

using capture::installed;

MMRESULT waveInOpen(HWAVEIN* phwi, std::uint32_t uDeviceID, const WAVEFORMATEX* pwfx,
                    std::uintptr_t dwCallback, std::uintptr_t /*dwInstance*/, std::uint32_t fdwOpen)
{
    return installed ? installed->open(phwi, uDeviceID, pwfx, dwCallback, fdwOpen)
                     : MMSYSERR_NODRIVER;
}

MMRESULT waveInGetErrorTextA(MMRESULT code, char* text, std::uint32_t cchText)
{
    if (installed)
        return installed->errorText(code, text, cchText);
    if (!text || cchText == 0)
        return MMSYSERR_INVALPARAM;
    bool known = false;
    capture::copyText(capture::errorTextOf(code, {}, &known), text, cchText);
    return known ? MMSYSERR_NOERROR : MMSYSERR_BADERRNUM;
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, std::uint32_t /*cbwh*/)
{
    return installed ? installed->prepareHeader(hwi, pwh) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, std::uint32_t /*cbwh*/)
{
    return installed ? installed->addBuffer(hwi, pwh) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInStart(HWAVEIN hwi)
{
    return installed ? installed->start(hwi) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInGetPosition(HWAVEIN hwi, MMTIME* pmmt, std::uint32_t cbmmt)
{
    return installed ? installed->position(hwi, pmmt, cbmmt) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInReset(HWAVEIN hwi)
{
    return installed ? installed->reset(hwi) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInClose(HWAVEIN hwi)
{
    return installed ? installed->close(hwi) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInCheckDevice(HWAVEIN hwi, char* text, std::uint32_t cchText)
{
    return installed ? installed->checkDevice(hwi, text, cchText) : MMSYSERR_INVALHANDLE;
}
