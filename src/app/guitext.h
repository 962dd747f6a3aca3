#pragma once

#include <QString>
#include <string>

// A reason written for the command line (an input's or a file's), as the window says it:
// the command line's "(see --list-inputs)" becomes the Input menu, which lists the same
// devices, and the text ends in a full stop.
QString windowText(const std::string& reason);
