#pragma once

#include <functional>

class QWidget;

// Runs `then` once `window` is on the screen (exposed, and so placed by the window
// manager), from the event loop: a message box opened for it then centres on it, not on
// where the window stood before it was mapped. Nothing runs if the window goes first.
void whenExposed(QWidget& window, std::function<void()> then);
