/*
 * Builds the menu bar as plain values from the current choices, and turns a picked item back into
 * a changed choice. menuBar() calls a builder for each larger menu, and the ticks are worked out
 * from Choices at that moment, so a change shows only once the bar is built again. An item carries
 * the command and argument that apply() takes; apply() writes Choices, and false tells the caller
 * that it carried nothing out. Nothing is kept between calls. demoRate() links the stored input
 * text to the demo item that gets the tick.
 */
#include "choices/menumodel.h"

#include <QFileInfo>

namespace choices {
namespace {

using Kind = MenuItem::Kind;

// Heads File, Input and Signal while recording. Detector has its own line, as its items are barred
// then, not deferred.
const QString kAtNextStart = QStringLiteral("Changes take effect at the next Start");

MenuItem action(const QString& text, Command command, const QString& shortcut = {})
{
    MenuItem item;
    item.text = text;
    item.command = command;
    item.shortcut = shortcut;
    return item;
}

// The argument is what apply() needs to carry the item out, so it must be the raw value and not
// the text displayed.
MenuItem ticked(Kind kind, const QString& text, Command command, bool checked,
                std::string argument = {})
{
    MenuItem item;
    item.kind = kind;
    item.text = text;
    item.command = command;
    item.checked = checked;
    item.argument = std::move(argument);
    return item;
}

MenuItem separator()
{
    MenuItem item;
    item.kind = Kind::Separator;
    return item;
}

MenuItem note(const QString& text)
{
    MenuItem item;
    item.kind = Kind::Note;
    item.text = text;
    item.enabled = false;
    return item;
}

// A name shown as it is: '&' would otherwise mark an accelerator.
QString literal(const std::string& text)
{
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void noteWhileRecording(Menu& menu, const MenuContext& context)
{
    if (context.recording) {
        // Both go in at the front, so the separator is inserted first to end up below the note.
        menu.items.insert(menu.items.begin(), separator());
        menu.items.insert(menu.items.begin(), note(kAtNextStart));
    }
}

Menu fileMenu(const Choices& chosen, const MenuContext& context)
{
    Menu menu{QStringLiteral("&File"), {}};
    menu.items.push_back(action(QStringLiteral("&Open recording…"), Command::OpenRecording,
                                QStringLiteral("Ctrl+O")));
    menu.items.push_back(ticked(Kind::Check, QStringLiteral("&Record to…"), Command::RecordTo,
                                !chosen.record.empty()));
    menu.items.push_back(separator());
    menu.items.push_back(action(QStringLiteral("Save &beat log as…"), Command::SaveBeatLog));
    menu.items.push_back(
        action(QStringLiteral("Save &picture of the graph…"), Command::SavePicture));
    menu.items.push_back(separator());
    menu.items.push_back(action(QStringLiteral("&Quit"), Command::Quit, QStringLiteral("Ctrl+Q")));
    noteWhileRecording(menu, context);
    return menu;
}

Menu inputMenu(const Choices& chosen, const MenuContext& context)
{
    Menu menu{QStringLiteral("&Input"), {}};
    const std::string& in = chosen.input;
    menu.items.push_back(ticked(Kind::Radio, QStringLiteral("The system's &default"),
                                Command::InputDefault, in == "default"));
    // The text has '&' doubled but the argument keeps the bare name: for a device "A&B" the text
    // is "A&&B", while apply() stores "A&B" and the comparison here finds it again.
    for (const std::string& device : context.devices)
        menu.items.push_back(
            ticked(Kind::Radio, literal(device), Command::InputDevice, in == device, device));
    // Compared as a number, so "demo" and "demo:72" both tick the 72 item. An input that is no
    // demo has no rate and equals none of them; "demo:80" ticks none either.
    const std::optional<double> rate = demoRate(in);
    for (const int bpm : kDemoRates)
        menu.items.push_back(ticked(Kind::Radio,
                                    QStringLiteral("Demo heart, &%1 per minute").arg(bpm),
                                    Command::InputDemo, rate == bpm, std::to_string(bpm)));
    // The item stays on offer after another input is chosen, since in apply() only OpenRecording
    // writes lastFile. Just the file name is shown, but the tick compares the full stored text.
    if (!chosen.lastFile.empty())
        menu.items.push_back(ticked(
            Kind::Radio,
            QStringLiteral("Recording: ") +
                literal(
                    QFileInfo(QString::fromStdString(chosen.lastFile)).fileName().toStdString()),
            Command::InputLastFile, in == chosen.lastFile));
    noteWhileRecording(menu, context);
    return menu;
}

Menu signalMenu(const Choices& chosen, const MenuContext& context)
{
    Menu menu{QStringLiteral("&Signal"), {}};
    menu.items.push_back(ticked(Kind::Radio, QStringLiteral("Mains notch &off"), Command::NotchOff,
                                chosen.notchHz == 0));
    menu.items.push_back(ticked(Kind::Radio, QStringLiteral("Mains notch &50 Hz"), Command::Notch50,
                                chosen.notchHz == 50));
    menu.items.push_back(ticked(Kind::Radio, QStringLiteral("Mains notch &60 Hz"), Command::Notch60,
                                chosen.notchHz == 60));
    // Ends the notch group. Consecutive radio items form one group, so without the separator a
    // notch and a high-pass choice would exclude each other.
    menu.items.push_back(separator());
    menu.items.push_back(ticked(Kind::Radio, QStringLiteral("&High-pass off"), Command::HighPassOff,
                                chosen.highPassHz == 0));
    // The exact comparison works because 0.5 has an exact binary form and apply() stores the same
    // literal.
    menu.items.push_back(ticked(Kind::Radio, QStringLiteral("High-pass 0.&5 Hz"),
                                Command::HighPass05, chosen.highPassHz == 0.5));
    menu.items.push_back(separator());
    menu.items.push_back(
        ticked(Kind::Check, QStringLiteral("&Invert"), Command::Invert, chosen.invert));
    noteWhileRecording(menu, context);
    return menu;
}

Menu detectorMenu(const Choices& chosen, const MenuContext& context)
{
    Menu menu{QStringLiteral("&Detector"), {}};
    menu.items.push_back(ticked(Kind::Radio, QStringLiteral("&Classic level trigger"),
                                Command::DetectorClassic, !chosen.qrsDetector));
    menu.items.push_back(
        ticked(Kind::Radio, QStringLiteral("&QRS"), Command::DetectorQrs, chosen.qrsDetector));
    // The choices are greyed before the separator and note go in, so the loop touches only the two
    // radio items.
    if (context.recording) {
        for (MenuItem& item : menu.items)
            item.enabled = false;
        menu.items.insert(menu.items.begin(), separator());
        menu.items.insert(menu.items.begin(), note(QStringLiteral("Stop recording to change")));
    }
    return menu;
}

} // namespace

std::optional<double> demoRate(const std::string& input)
{
    if (input == "demo")
        return 72;
    if (!input.starts_with("demo:"))
        return std::nullopt;
    bool ok = false;
    const double rate = QString::fromStdString(input.substr(5)).toDouble(&ok);
    return ok ? std::optional<double>(rate) : std::nullopt;
}

std::vector<Menu> menuBar(const Choices& chosen, const MenuContext& context)
{
    std::vector<Menu> menus;
    menus.push_back(fileMenu(chosen, context));
    menus.push_back(inputMenu(chosen, context));
    menus.push_back(signalMenu(chosen, context));
    menus.push_back(detectorMenu(chosen, context));
    menus.push_back({QStringLiteral("S&ound"),
                     {ticked(Kind::Check, QStringLiteral("&Mute"), Command::Mute, chosen.mute)}});
    Menu view{QStringLiteral("&View"), {}};
    if (context.rhythmAvailable)
        view.items.push_back(ticked(Kind::Check, QStringLiteral("&Rhythm window"),
                                    Command::RhythmWindow, chosen.rhythm));
    if (context.ecgAvailable)
        view.items.push_back(
            ticked(Kind::Check, QStringLiteral("&ECG window"), Command::EcgWindow, chosen.ecg));
    // With neither window available the View menu is left out instead of shown empty.
    if (!view.items.empty())
        menus.push_back(view);
    menus.push_back({QStringLiteral("&Help"),
                     {action(QStringLiteral("&Wiring electrodes safely…"), Command::Safety),
                      action(QStringLiteral("&About"), Command::About)}});
    return menus;
}

bool apply(Choices& chosen, Command command, const std::string& argument)
{
    switch (command) {
    // The file is stored twice: input may move on to another source while lastFile keeps the way
    // back for InputLastFile.
    case Command::OpenRecording:
        chosen.input = argument;
        chosen.lastFile = argument;
        return true;
    case Command::RecordTo:
        chosen.record = argument;
        return true;
    case Command::InputDefault:
        chosen.input = "default";
        return true;
    case Command::InputDevice:
        chosen.input = argument;
        return true;
    case Command::InputDemo:
        // "90" becomes "demo:90", the form demoRate() reads back to tick the item.
        chosen.input = "demo:" + argument;
        return true;
    case Command::InputLastFile:
        // Without a remembered file the input stays as it was.
        if (chosen.lastFile.empty())
            return false;
        chosen.input = chosen.lastFile;
        return true;
    case Command::NotchOff:
    case Command::Notch50:
    case Command::Notch60:
        // One field holds all three states, so choosing 60 Hz also takes the tick from 50 Hz or
        // off when the menu is next built.
        chosen.notchHz = command == Command::Notch50 ? 50 : command == Command::Notch60 ? 60 : 0;
        return true;
    case Command::HighPassOff:
        chosen.highPassHz = 0;
        return true;
    case Command::HighPass05:
        chosen.highPassHz = 0.5;
        return true;
    case Command::Invert:
        // Invert, like Mute and the two window commands, flips the stored value, so carrying it
        // out twice restores the choice.
        chosen.invert = !chosen.invert;
        return true;
    case Command::DetectorClassic:
    case Command::DetectorQrs:
        chosen.qrsDetector = command == Command::DetectorQrs;
        return true;
    case Command::Mute:
        chosen.mute = !chosen.mute;
        return true;
    case Command::RhythmWindow:
        chosen.rhythm = !chosen.rhythm;
        return true;
    case Command::EcgWindow:
        chosen.ecg = !chosen.ecg;
        return true;
    // Commands that change no choice, such as Quit, About and None, end here with Choices
    // untouched.
    default:
        return false;
    }
}

} // namespace choices
