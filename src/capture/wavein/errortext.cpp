#include "capture/wavein/errortext.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Empty for a code the service does not know.
std::string_view baseText(MMRESULT code)
{
    switch (code) {
    case MMSYSERR_NOERROR:
        return "The recording device reported no error.";
    case MMSYSERR_ERROR:
        return "The recording device reported an error.";
    case MMSYSERR_BADDEVICEID:
        return "No recording device is available.";
    case MMSYSERR_ALLOCATED:
        return "The recording device is already in use.";
    case MMSYSERR_INVALHANDLE:
        return "The recording device is not open.";
    case MMSYSERR_NODRIVER:
        return "No audio driver is available.";
    case MMSYSERR_NOMEM:
        return "Not enough memory to record.";
    case MMSYSERR_BADERRNUM:
        return "The error number is not known.";
    case MMSYSERR_INVALPARAM:
        return "Invalid parameter passed to the recording device.";
    case MMSYSERR_READERROR:
        return "The recording input cannot be read.";
    case WAVERR_BADFORMAT:
        return "The recording device cannot record 44,100 Hz 16-bit mono.";
    case WAVERR_STILLPLAYING:
        return "The buffer is still being recorded into.";
    case WAVERR_UNPREPARED:
        return "The buffer header is not prepared.";
    case WAVERR_ENDOFINPUT:
        return "The recording input has come to its end.";
    default:
        return {};
    }
}

} // namespace

namespace capture {

std::string errorTextOf(MMRESULT code, const std::string& reason, bool* known)
{
    const std::string_view base = baseText(code);
    *known = !base.empty();
    if (!*known)
        return "Unknown recording error " + std::to_string(code) + ".";
    std::string full(base);
    if (!reason.empty())
        full += ' ' + reason;
    return full;
}

// Reasons come from the audio library and may be translated: never cut a UTF-8 character
// in two, the caller decodes the text as UTF-8.
void copyText(const std::string& full, char* text, std::uint32_t cch)
{
    std::size_t n = std::min<std::size_t>(full.size(), cch - 1);
    while (n > 0 && n < full.size() && (static_cast<unsigned char>(full[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(text, full.data(), n);
    text[n] = '\0';
}

} // namespace capture
