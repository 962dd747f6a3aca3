#include "app/beephandler.h"

#include <QApplication>

std::function<void()> beepHandler(bool mute, std::function<bool()> playTone)
{
    // Not an empty function: that would give the desktop's bell back.
    if (mute)
        return [] {};
    // The X bell is silent on many desktops: the tone where there is an output device.
    return [playTone = std::move(playTone)] {
        if (!playTone || !playTone())
            QApplication::beep();
    };
}
