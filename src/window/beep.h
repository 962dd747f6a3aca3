#pragma once

#include <functional>

namespace window {

// Sounds the system's alert. By default this is QApplication::beep(); the program installs
// an audible tone (the X bell is often silent), and tests install a counter.
void beep();

// An empty handler restores QApplication::beep().
void setBeepHandler(std::function<void()> handler);

} // namespace window
