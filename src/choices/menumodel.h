#pragma once

#include "choices/choices.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace choices {

// What an item of the menu bar does. The choice commands change Choices (apply()); the
// others are carried out by whoever shows the menu (a file dialog, a save, a help text).
enum class Command {
    None,
    OpenRecording, // argument: the file chosen
    RecordTo,      // argument: the file chosen; "" turns recording off
    SaveBeatLog,
    SavePicture,
    Quit,
    InputDefault,
    InputDevice, // argument: the device's name
    InputDemo,   // argument: the rate per minute
    InputLastFile,
    NotchOff,
    Notch50,
    Notch60,
    HighPassOff,
    HighPass05,
    Invert,
    DetectorClassic,
    DetectorQrs,
    Mute,
    RhythmWindow,
    EcgWindow,
    Safety,
    About,
};

struct MenuItem {
    // Consecutive radio items are one group: one of them ticked at most. A note is a line
    // of text, always greyed.
    enum class Kind { Action, Check, Radio, Separator, Note };
    Kind kind = Kind::Action;
    QString text;     // '&' before the accelerator letter
    QString shortcut; // "Ctrl+O", or ""
    Command command = Command::None;
    std::string argument;
    bool checked = false;
    bool enabled = true;
};

struct Menu {
    QString title; // '&' before the accelerator letter
    std::vector<MenuItem> items;
};

// What the menu shows beside the choices.
struct MenuContext {
    bool recording = false;
    std::vector<std::string> devices; // the recording devices' names, read as the menu opens
    bool rhythmAvailable = true;      // whether this build has a Rhythm window
    bool ecgAvailable = false;        // whether the program shows an ECG window
};

// The menu bar: File, Input, Signal, Detector, Sound, View, Help. While recording, the
// menus whose choices wait for the next Start say so, and the detector, which decides the
// window's own trigger controls, is greyed.
std::vector<Menu> menuBar(const Choices& chosen, const MenuContext& context);

// The demo rates the Input menu offers, per minute.
inline constexpr int kDemoRates[] = {50, 72, 90, 120};

// Carries out a choice command: true when it was one (the choices may then differ), false
// for the commands apply() does not carry out.
bool apply(Choices& chosen, Command command, const std::string& argument = {});

// The demo's rate in an --input text ("demo" is 72), or none for another input.
std::optional<double> demoRate(const std::string& input);

} // namespace choices
