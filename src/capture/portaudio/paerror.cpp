#include "capture/portaudio/paerror.h"

namespace capture {

std::string paErrorText(PaError err)
{
    std::string text = Pa_GetErrorText(err);
    if (err == paUnanticipatedHostError) {
        if (const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo()) {
            text += " (host error " + std::to_string(info->errorCode);
            if (info->errorText && *info->errorText)
                text += std::string(": ") + info->errorText;
            text += ')';
        }
    }
    return text;
}

} // namespace capture
