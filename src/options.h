#pragma once

#include <string>
#include <vector>

// The command line of heart-monitor.
struct Options {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::string error; // for Action::Error: what was wrong, in one line
};

Options parseOptions(const std::vector<std::string>& args); // args without the program name

std::string usageText();
