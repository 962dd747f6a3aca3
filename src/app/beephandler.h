#pragma once

#include <functional>
#include <string>

// The beep on each beat, for the window's services: playTone() (a short tone on the output
// device), or the desktop's bell when it cannot play; with mute, nothing at all. playTone
// returns false when the tone cannot play, and then sets `why` when that is news to the user
// (the output device stopped answering; not a machine without one): `tell` says it, once
// for the run, and the beats go on with the bell.
std::function<void()> beepHandler(bool mute, std::function<bool(std::string& why)> playTone,
                                  std::function<void(const std::string&)> tell = {});
