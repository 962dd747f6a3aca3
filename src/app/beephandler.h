#pragma once

#include <functional>

// The beep on each beat, for the window's services: playTone() (a short tone on the output
// device), or the desktop's bell when it cannot play; with mute, nothing at all.
std::function<void()> beepHandler(bool mute, std::function<bool()> playTone);
