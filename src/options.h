#pragma once

#include <optional>
#include <string>
#include <vector>

// The command line of heart-monitor.
struct Options {
    enum class Action { Run, Help, Version, ListInputs, Analyze, Error };
    Action action = Action::Run;
    std::string error; // for Action::Error: what was wrong, in one line

    std::string input = "default"; // what the recording device is
    std::string beats;             // beat log: a path, "-" for standard output, "" for none
    std::string record;            // sound file for each recording, "" for none
    bool mute = false;             // no beep on a beat

    // Filters before the sample buffer, for a live run and an analysis alike.
    int notch = 0;       // Hz of the mains hum to remove: 50 or 60; 0 for none
    double highPass = 0; // Hz below which baseline wander is removed; 0 for none
    bool invert = false; // electrodes wired the other way round

    // Analysis of a recording on a simulated clock.
    std::string analyze;
    std::string graphTime = "6";
    std::optional<std::string> triggerLevel; // typed level; AutoSet stays ticked without it
    int graphWidth = 0;                      // pixels; 0: the window's first size
    int graphHeight = 0;
    std::string snapshot; // PNG of the graph at the end
};

Options parseOptions(const std::vector<std::string>& args); // args without the program name

std::string usageText();
