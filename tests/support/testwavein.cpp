#include "testwavein.h"

#include "capture/wavein/waveindevice.h"

namespace capture {

// The friend of the service and its devices: what tests see of them that the program
// never needs.
class WaveInTestAccess {
public:
    static MMRESULT presetPosition(WaveInService& service, HWAVEIN hwi, std::uint32_t bytes)
    {
        WaveInDevice* device = service.find(hwi);
        if (!device)
            return MMSYSERR_INVALHANDLE;
        device->bytes.store(bytes, std::memory_order_release);
        return MMSYSERR_NOERROR;
    }
};

namespace {

// Opens as the service does, then gives the device up again and the caller handle 0.
class HandlelessWaveIn final : public WaveInService {
public:
    using WaveInService::WaveInService;

    MMRESULT open(HWAVEIN* phwi, std::uint32_t uDeviceID, const WAVEFORMATEX* pwfx,
                  std::uintptr_t dwCallback, std::uint32_t fdwOpen) override
    {
        HWAVEIN handle = 0;
        const MMRESULT rc = WaveInService::open(&handle, uDeviceID, pwfx, dwCallback, fdwOpen);
        if (rc != MMSYSERR_NOERROR)
            return rc;
        close(handle);
        *phwi = 0;
        return MMSYSERR_NOERROR;
    }
};

} // namespace

ScriptedWaveIn::ScriptedWaveIn(Handles handles) : script(std::make_shared<ScriptedSource::Script>())
{
    SourceFactory factory = ScriptedSource::factory(script);
    if (handles == Handles::Withheld)
        service = std::make_unique<HandlelessWaveIn>(std::move(factory));
    else
        service = std::make_unique<WaveInService>(std::move(factory));
    installed = std::make_unique<InstalledWaveIn>(*service);
}

ScriptedWaveIn::~ScriptedWaveIn() = default;

MMRESULT presetPositionForTest(HWAVEIN hwi, std::uint32_t bytes)
{
    WaveInService* service = installedWaveIn();
    return service ? WaveInTestAccess::presetPosition(*service, hwi, bytes) : MMSYSERR_INVALHANDLE;
}

} // namespace capture
