#pragma once

#include "capture/core/source.h"
#include "capture/wavein/wavein.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace capture {

class WaveInDevice;

// The capture side of a run: the source factory chosen for it, the open devices by handle
// and the reason of the last failed open or start. Made where a run starts (the program's
// main, an analysis, a test's fixture) and installed there with InstalledWaveIn, so that
// the wave-input functions of wavein.h act on it. Window thread only.
class WaveInService {
public:
    // Every WAVE_MAPPER open makes its source with `factory`; an empty factory, or one
    // that makes none, fails the open with MMSYSERR_NODRIVER.
    explicit WaveInService(SourceFactory factory);
    // Closes every device still open.
    virtual ~WaveInService();
    WaveInService(const WaveInService&) = delete;
    WaveInService& operator=(const WaveInService&) = delete;

    // The calls of wavein.h, with the same arguments and results.
    virtual MMRESULT open(HWAVEIN* phwi, std::uint32_t uDeviceID, const WAVEFORMATEX* pwfx,
                          std::uintptr_t dwCallback, std::uint32_t fdwOpen);
    MMRESULT errorText(MMRESULT code, char* text, std::uint32_t cchText) const;
    MMRESULT prepareHeader(HWAVEIN hwi, WAVEHDR* pwh);
    MMRESULT addBuffer(HWAVEIN hwi, WAVEHDR* pwh);
    MMRESULT start(HWAVEIN hwi);
    MMRESULT position(HWAVEIN hwi, MMTIME* pmmt, std::uint32_t cbmmt);
    MMRESULT reset(HWAVEIN hwi);
    MMRESULT close(HWAVEIN hwi);
    MMRESULT checkDevice(HWAVEIN hwi, char* text, std::uint32_t cchText);

private:
    friend class WaveInTestAccess; // the test support's view of the devices

    WaveInDevice* find(HWAVEIN hwi);
    MMRESULT fail(const Error& error);

    SourceFactory factory;
    std::map<HWAVEIN, std::unique_ptr<WaveInDevice>> devices;
    HWAVEIN lastHandle = 0; // handles count up from 1 and are not reused
    // The last failed open or start: its code's text carries the reason until the next
    // open or start.
    MMRESULT failureCode = MMSYSERR_NOERROR;
    std::string failureReason;
};

// While it lives, the wave-input functions act on `service`. One at a time: installing a
// second while one is installed is a programming error.
class InstalledWaveIn {
public:
    explicit InstalledWaveIn(WaveInService& service);
    ~InstalledWaveIn();
    InstalledWaveIn(const InstalledWaveIn&) = delete;
    InstalledWaveIn& operator=(const InstalledWaveIn&) = delete;
};

// The installed service, or nullptr.
WaveInService* installedWaveIn();

// The wave-input result code for a capture error.
MMRESULT resultCodeOf(ErrorCode code);

} // namespace capture
