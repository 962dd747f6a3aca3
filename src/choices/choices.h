#pragma once

#include <string>

namespace choices {

// The monitor's choices beyond the classic controls, as the menu bar and the command line
// set them. Texts are in the command line's words, so a choice and its option mean the
// same thing.
struct Choices {
    std::string input = "default"; // as --input: "default", a device name, "demo:BPM", a file
    std::string lastFile;          // the recording last opened from the menu, "" for none
    std::string record;            // as --record: each Start records to it; "" for off
    int notchHz = 0;               // 0, 50 or 60
    double highPassHz = 0;         // 0 for off
    bool invert = false;
    bool qrsDetector = false; // the classic level trigger when false
    bool mute = false;
    bool rhythm = false; // the Rhythm window shown
    bool ecg = false;    // the ECG window shown
    // The ECG window's chart: mm/s (12.5, 25, 50), mm/mV (2.5 to 40), scrolling rather
    // than sweeping, and the screen's calibration (its pixels per mm times this).
    double ecgSpeed = 25;
    double ecgGain = 10;
    bool ecgScrolling = false;
    double ecgCalibration = 1;

    bool operator==(const Choices&) const = default;
};

} // namespace choices
