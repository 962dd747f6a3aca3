#include "app/beephandler.h"

#include <QApplication>
#include <memory>

std::function<void()> beepHandler(bool mute, std::function<bool(std::string& why)> playTone,
                                  std::function<void(const std::string&)> tell)
{
    // Not an empty function: that would give the desktop's bell back.
    if (mute)
        return [] {};
    // The X bell is silent on many desktops: the tone where there is an output device.
    // Copies of the handler share whether the failure was told.
    auto told = std::make_shared<bool>(false);
    return [playTone = std::move(playTone), tell = std::move(tell), told] {
        std::string why;
        if (playTone && playTone(why))
            return;
        QApplication::beep();
        if (!why.empty() && !*told && tell) {
            *told = true;
            tell(why);
        }
    };
}
