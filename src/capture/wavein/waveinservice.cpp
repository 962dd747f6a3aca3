#include "capture/wavein/waveinservice.h"

#include "capture/core/sampleformat.h"
#include "capture/wavein/errortext.h"
#include "capture/wavein/waveindevice.h"

namespace capture {

namespace {

bool isCaptureFormat(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels == 1 &&
           f.nSamplesPerSec == kSamplesPerSecond && f.wBitsPerSample == kBitsPerSample &&
           f.nBlockAlign == kBytesPerSample && f.nAvgBytesPerSec == kBytesPerSecond;
}

} // namespace

MMRESULT resultCodeOf(ErrorCode code)
{
    switch (code) {
    case ErrorCode::NoDriver:
        return MMSYSERR_NODRIVER;
    case ErrorCode::NoDevice:
        return MMSYSERR_BADDEVICEID;
    case ErrorCode::Busy:
        return MMSYSERR_ALLOCATED;
    case ErrorCode::BadFormat:
        return WAVERR_BADFORMAT;
    case ErrorCode::NoMemory:
        return MMSYSERR_NOMEM;
    case ErrorCode::Unreadable:
        return MMSYSERR_READERROR;
    case ErrorCode::Ended:
        return WAVERR_ENDOFINPUT;
    case ErrorCode::Failed:
    case ErrorCode::AlreadyExists:
        break;
    }
    return MMSYSERR_ERROR;
}

WaveInService::WaveInService(SourceFactory factory) : factory(std::move(factory)) {}

WaveInService::~WaveInService()
{
    // Nobody is left to tell of a device that does not respond: it is let go all the same.
    for (auto& [handle, device] : devices)
        (void)device->close();
}

MMRESULT WaveInService::fail(const Error& error)
{
    failureCode = resultCodeOf(error.code);
    failureReason = error.reason;
    return failureCode;
}

MMRESULT WaveInService::open(HWAVEIN* phwi, std::uint32_t uDeviceID, const WAVEFORMATEX* pwfx,
                             std::uintptr_t dwCallback, std::uint32_t fdwOpen)
{
    failureCode = MMSYSERR_NOERROR;
    failureReason.clear();
    if (!phwi || !pwfx)
        return MMSYSERR_INVALPARAM;
    if (uDeviceID != WAVE_MAPPER && uDeviceID != 0)
        return MMSYSERR_BADDEVICEID;
    if (dwCallback != 0 || fdwOpen != CALLBACK_NULL)
        return MMSYSERR_INVALPARAM;
    if (!isCaptureFormat(*pwfx))
        return WAVERR_BADFORMAT;

    std::unique_ptr<Source> source = factory ? factory() : nullptr;
    if (!source)
        return fail({ErrorCode::NoDriver, "No capture source is installed."});
    auto device = std::make_unique<WaveInDevice>(std::move(source));
    if (const Status opened = device->open(); !opened)
        return fail(opened.error());

    const HWAVEIN handle = ++lastHandle;
    devices.emplace(handle, std::move(device));
    *phwi = handle;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInService::errorText(MMRESULT code, char* text, std::uint32_t cchText) const
{
    if (!text || cchText == 0)
        return MMSYSERR_INVALPARAM;
    bool known = false;
    copyText(errorTextOf(code, failureCode == code ? failureReason : std::string(), &known), text,
             cchText);
    return known ? MMSYSERR_NOERROR : MMSYSERR_BADERRNUM;
}

WaveInDevice* WaveInService::find(HWAVEIN hwi)
{
    const auto it = devices.find(hwi);
    return it == devices.end() ? nullptr : it->second.get();
}

MMRESULT WaveInService::prepareHeader(HWAVEIN hwi, WAVEHDR* pwh)
{
    WaveInDevice* device = find(hwi);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (!pwh)
        return MMSYSERR_INVALPARAM;
    return device->prepare(*pwh);
}

MMRESULT WaveInService::addBuffer(HWAVEIN hwi, WAVEHDR* pwh)
{
    WaveInDevice* device = find(hwi);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (!pwh)
        return MMSYSERR_INVALPARAM;
    return device->addBuffer(*pwh);
}

MMRESULT WaveInService::start(HWAVEIN hwi)
{
    WaveInDevice* device = find(hwi);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    failureCode = MMSYSERR_NOERROR;
    failureReason.clear();
    if (const Status started = device->start(); !started) {
        // Whatever the source's own code, the service reports a failed start as an error.
        failureCode = MMSYSERR_ERROR;
        failureReason = started.error().reason.empty() ? "The capture source did not start."
                                                       : started.error().reason;
        return MMSYSERR_ERROR;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInService::position(HWAVEIN hwi, MMTIME* pmmt, std::uint32_t cbmmt)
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

MMRESULT WaveInService::reset(HWAVEIN hwi)
{
    WaveInDevice* device = find(hwi);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    return device->reset() ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

MMRESULT WaveInService::close(HWAVEIN hwi)
{
    const auto it = devices.find(hwi);
    if (it == devices.end())
        return MMSYSERR_INVALHANDLE;
    // A buffer still queued is handed back first, rather than refusing to close.
    const Status closed = it->second->close();
    devices.erase(it);
    return closed ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

MMRESULT WaveInService::checkDevice(HWAVEIN hwi, char* text, std::uint32_t cchText)
{
    WaveInDevice* device = find(hwi);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (!text || cchText == 0)
        return MMSYSERR_INVALPARAM;
    const Status health = device->health();
    if (health) {
        text[0] = '\0';
        return MMSYSERR_NOERROR;
    }
    if (health.error().code == ErrorCode::Ended) {
        bool known = false;
        copyText(errorTextOf(WAVERR_ENDOFINPUT, {}, &known), text, cchText);
        return WAVERR_ENDOFINPUT;
    }
    copyText("The recording device stopped: " + health.error().reason, text, cchText);
    return MMSYSERR_ERROR;
}

} // namespace capture
