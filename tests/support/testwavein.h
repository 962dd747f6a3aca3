#pragma once

// The wave-input service as tests set it up: installed for the test's length, on a factory
// the test chooses or on a scripted source, and the views a test needs that the program
// never does.

#include "capture/wavein/waveinservice.h"
#include "scriptedsource.h"

#include <cstdint>
#include <memory>

namespace capture {

// A service on `factory`, installed while it lives.
class TestWaveIn {
public:
    explicit TestWaveIn(SourceFactory factory) : service(std::move(factory)), installed(service) {}

    WaveInService service;

private:
    InstalledWaveIn installed;
};

// A service whose devices all record from one scripted source, installed while it lives.
// With handles withheld, every open that succeeds closes the device again and gives the
// handle 0: a driver's fault the window must survive.
class ScriptedWaveIn {
public:
    enum class Handles { Given, Withheld };
    explicit ScriptedWaveIn(Handles handles = Handles::Given);
    ~ScriptedWaveIn();

    std::shared_ptr<ScriptedSource::Script> script;

private:
    std::unique_ptr<WaveInService> service;
    std::unique_ptr<InstalledWaveIn> installed;
};

// Makes the byte position of a device of the installed service go on from `bytes`, so that
// the wrap at 2^32 can be reached without recording 4 GiB. Only while the source delivers
// nothing. MMSYSERR_INVALHANDLE when hwi is not open.
MMRESULT presetPositionForTest(HWAVEIN hwi, std::uint32_t bytes);

} // namespace capture
