/*
 * Checks the menu bar as plain data, with no window shown. choices::menuBar turns a Choices and a
 * MenuContext into titled menus, and choices::apply carries a command, with its argument if it
 * takes one, back into a Choices. The tests follow both directions: they build the menus, find one
 * by title and its items by command, and compare texts, ticks and enabled flags; then they apply
 * commands and compare the fields. After a change of choices or context, menuBar has to be called
 * again, as the menus already returned are values of their own.
 */
#include "choices/menumodel.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using choices::Choices;
using choices::Command;
using choices::Menu;
using choices::MenuContext;
using choices::MenuItem;

namespace {

// Returns a copy, so callers may pass the temporary vector straight from menuBar and keep the
// result.
Menu menuTitled(const std::vector<Menu>& menus, const QString& title)
{
    for (const Menu& m : menus)
        if (m.title == title)
            return m;
    // Records the failure and carries on with an empty Menu; gtest's fatal FAIL() cannot be used
    // in a function that returns a value.
    ADD_FAILURE() << "no menu " << title.toStdString();
    return {};
}

// The texts of the ticked items of a menu.
std::vector<std::string> ticked(const Menu& menu)
{
    // Kept in menu order, so comparing with an expected list checks the order too.
    std::vector<std::string> texts;
    for (const MenuItem& item : menu.items)
        if (item.checked)
            texts.push_back(item.text.toStdString());
    return texts;
}

// The pointer goes into `menu`'s own items: give it a named Menu, as one from a temporary would
// dangle. The first match wins where items share a command, and null means no such item.
const MenuItem* itemFor(const Menu& menu, Command command)
{
    for (const MenuItem& item : menu.items)
        if (item.command == command)
            return &item;
    return nullptr;
}

} // namespace

TEST(MenuModel, OffersEveryMenuWithItsAcceleratorAndShortcuts)
{
    MenuContext context;
    // In a Qt menu text a single '&' marks the accelerator and "&&" draws one '&', so this second
    // name tests the escaping: "Rock & Roll" must come back as "Rock && Roll".
    context.devices = {"ALSA: pulse", "ALSA: Rock & Roll"};
    const auto menus = choices::menuBar(Choices{}, context);
    std::vector<std::string> titles;
    for (const Menu& m : menus)
        titles.push_back(m.title.toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Input", "&Signal", "&Detector", "S&ound",
                                                "&View", "&Help"}));

    const Menu file = menuTitled(menus, "&File");
    // Fatal, since the next line dereferences the pointer.
    ASSERT_NE(itemFor(file, Command::OpenRecording), nullptr);
    EXPECT_EQ(itemFor(file, Command::OpenRecording)->shortcut, "Ctrl+O");
    EXPECT_EQ(itemFor(file, Command::Quit)->shortcut, "Ctrl+Q");
    for (const Command c : {Command::RecordTo, Command::SaveBeatLog, Command::SavePicture})
        EXPECT_NE(itemFor(file, c), nullptr);

    // The devices by name, an '&' in a name shown as it is; the demo's four rates.
    const Menu input = menuTitled(menus, "&Input");
    std::vector<std::string> inputs;
    for (const MenuItem& item : input.items)
        inputs.push_back(item.text.toStdString());
    EXPECT_EQ(inputs, (std::vector<std::string>{
                          "The system's &default", "ALSA: pulse", "ALSA: Rock && Roll",
                          "Demo heart, &50 per minute", "Demo heart, &72 per minute",
                          "Demo heart, &90 per minute", "Demo heart, &120 per minute"}));

    const Menu help = menuTitled(menus, "&Help");
    ASSERT_EQ(help.items.size(), 2u);
    EXPECT_EQ(help.items[0].text, "&Wiring electrodes safely…");

    // The View menu was expected above without this flag being set, so the test relies on its
    // default being true.
    context.rhythmAvailable = false;
    for (const Menu& m : choices::menuBar(Choices{}, context))
        EXPECT_NE(m.title, "&View") << "no View menu without a Rhythm window";

    // With an ECG window, View offers it, ticked as chosen, and its command toggles it.
    context.ecgAvailable = true;
    Choices withEcg;
    withEcg.ecg = true;
    const Menu view = menuTitled(choices::menuBar(withEcg, context), "&View");
    // One item only, because rhythmAvailable is still false from the step before.
    ASSERT_EQ(view.items.size(), 1u);
    EXPECT_EQ(view.items[0].text, "&ECG window");
    EXPECT_TRUE(view.items[0].checked);
    // Applies the command the item itself carries, so a wrong link between item and toggle fails
    // here. True means the command was a choice and was carried out.
    EXPECT_TRUE(choices::apply(withEcg, view.items[0].command));
    EXPECT_FALSE(withEcg.ecg);
}

TEST(MenuModel, TicksWhatIsChosen)
{
    MenuContext context;
    context.devices = {"ALSA: pulse"};
    // One row: the choices, one menu's title, and all the ticks expected in it, in order. An empty
    // list means nothing may be ticked.
    struct Case {
        Choices chosen;
        QString menu;
        std::vector<std::string> ticks;
    };
    Choices device;
    device.input = "ALSA: pulse";
    Choices demo;
    demo.input = "demo"; // 72 per minute
    Choices file;
    file.input = "/rec/a.wav";
    file.lastFile = "/rec/a.wav";
    // Keeps lastFile but moves the input to the demo: the tick must follow the input, so the
    // recording's item loses it.
    Choices elsewhere = file;
    elsewhere.input = "demo:90";
    Choices filtered;
    filtered.notchHz = 60;
    filtered.highPassHz = 0.5;
    filtered.invert = true;
    // Its 2 Hz matches neither "off" nor 0.5 Hz, so its &Signal row expects the notch's tick
    // alone.
    Choices other;
    other.highPassHz = 2; // from the command line: no item for it
    other.qrsDetector = true;
    other.mute = true;
    other.rhythm = true;
    other.record = "r.flac";
    const std::vector<Case> cases = {
        {Choices{}, "&Input", {"The system's &default"}},
        {device, "&Input", {"ALSA: pulse"}},
        {demo, "&Input", {"Demo heart, &72 per minute"}},
        {file, "&Input", {"Recording: a.wav"}},
        {elsewhere, "&Input", {"Demo heart, &90 per minute"}},
        {Choices{}, "&Signal", {"Mains notch &off", "&High-pass off"}},
        {filtered, "&Signal", {"Mains notch &60 Hz", "High-pass 0.&5 Hz", "&Invert"}},
        {other, "&Signal", {"Mains notch &off"}},
        {Choices{}, "&Detector", {"&Classic level trigger"}},
        {other, "&Detector", {"&QRS"}},
        {Choices{}, "&File", {}},
        {other, "&File", {"&Record to…"}},
        {other, "S&ound", {"&Mute"}},
        {other, "&View", {"&Rhythm window"}},
    };
    // Not fatal, so a failing row does not hide the later ones; the message names the row by menu
    // and input.
    for (const Case& c : cases)
        EXPECT_EQ(ticked(menuTitled(choices::menuBar(c.chosen, context), c.menu)), c.ticks)
            << c.menu.toStdString() << " for input " << c.chosen.input;
}

TEST(MenuModel, WhileRecordingSaysWhatWaitsAndGreysTheDetector)
{
    // The two contexts differ only in `recording`, so any difference between their menus comes
    // from that flag.
    MenuContext stopped;
    MenuContext recording;
    recording.recording = true;
    for (const QString title : {"&File", "&Input", "&Signal"}) {
        const Menu m = menuTitled(choices::menuBar(Choices{}, recording), title);
        // Fatal, because front() on an empty vector is undefined.
        ASSERT_FALSE(m.items.empty());
        EXPECT_EQ(m.items.front().kind, MenuItem::Kind::Note) << title.toStdString();
        EXPECT_EQ(m.items.front().text, "Changes take effect at the next Start");
        // Here the items stay usable while recording: the note only says when a choice takes
        // effect.
        for (const MenuItem& item : m.items) {
            if (item.kind != MenuItem::Kind::Note) {
                EXPECT_TRUE(item.enabled) << item.text.toStdString();
            }
        }
        EXPECT_NE(menuTitled(choices::menuBar(Choices{}, stopped), title).items.front().kind,
                  MenuItem::Kind::Note);
    }
    // The detector's items are disabled instead, and come back once recording has stopped.
    const Menu whileRecording = menuTitled(choices::menuBar(Choices{}, recording), "&Detector");
    const Menu whileStopped = menuTitled(choices::menuBar(Choices{}, stopped), "&Detector");
    for (const Command c : {Command::DetectorClassic, Command::DetectorQrs}) {
        EXPECT_FALSE(itemFor(whileRecording, c)->enabled);
        EXPECT_TRUE(itemFor(whileStopped, c)->enabled);
    }
    // The sound changes at once.
    const Menu sound = menuTitled(choices::menuBar(Choices{}, recording), "S&ound");
    EXPECT_TRUE(itemFor(sound, Command::Mute)->enabled);
}

TEST(MenuModel, EachChoiceCommandSetsWhatItsOptionSets)
{
    // A row holds the whole expected state, not just the field its command sets, so a command that
    // disturbs another field fails too.
    struct Case {
        Command command;
        std::string argument;
        std::string input;
        int notch;
        double highPass;
        bool invert;
        bool qrs;
    };
    // Each from a run with a notch of 50 and the demo at 50.
    const std::vector<Case> cases = {
        {Command::InputDefault, "", "default", 50, 0, false, false},
        {Command::InputDevice, "ALSA: pulse", "ALSA: pulse", 50, 0, false, false},
        {Command::InputDemo, "120", "demo:120", 50, 0, false, false},
        {Command::NotchOff, "", "demo:50", 0, 0, false, false},
        {Command::Notch60, "", "demo:50", 60, 0, false, false},
        {Command::HighPass05, "", "demo:50", 50, 0.5, false, false},
        {Command::Invert, "", "demo:50", 50, 0, true, false},
        {Command::DetectorQrs, "", "demo:50", 50, 0, false, true},
    };
    for (const Case& c : cases) {
        // Starts afresh for each row, so no command builds on the one before. InputDemo with
        // "120", for example, must turn "demo:50" into "demo:120" and leave the notch at 50.
        Choices chosen;
        chosen.input = "demo:50";
        chosen.notchHz = 50;
        ASSERT_TRUE(choices::apply(chosen, c.command, c.argument));
        EXPECT_EQ(chosen.input, c.input);
        EXPECT_EQ(chosen.notchHz, c.notch);
        // Exact comparison works here, as 0 and 0.5 have exact binary values.
        EXPECT_EQ(chosen.highPassHz, c.highPass);
        EXPECT_EQ(chosen.invert, c.invert);
        EXPECT_EQ(chosen.qrsDetector, c.qrs);
    }

    // A recording opened becomes the input and the Input menu's last file; choosing
    // another input keeps it there to come back to.
    Choices chosen;
    ASSERT_TRUE(choices::apply(chosen, Command::OpenRecording, "/rec/b.flac"));
    EXPECT_EQ(chosen.input, "/rec/b.flac");
    EXPECT_EQ(chosen.lastFile, "/rec/b.flac");
    // The input becomes the demo while lastFile stays "/rec/b.flac", which InputLastFile then
    // copies back.
    ASSERT_TRUE(choices::apply(chosen, Command::InputDemo, "72"));
    ASSERT_TRUE(choices::apply(chosen, Command::InputLastFile));
    EXPECT_EQ(chosen.input, "/rec/b.flac");

    // The toggles turn back, and the commands that are no choice change nothing.
    ASSERT_TRUE(choices::apply(chosen, Command::Invert));
    ASSERT_TRUE(choices::apply(chosen, Command::Invert));
    EXPECT_FALSE(chosen.invert);
    // A snapshot of the whole state, so a change to any compared field shows.
    const Choices before = chosen;
    for (const Command c : {Command::SaveBeatLog, Command::SavePicture, Command::Quit,
                            Command::Safety, Command::About})
        EXPECT_FALSE(choices::apply(chosen, c));
    EXPECT_EQ(chosen, before);
    // With no recording opened yet, InputLastFile is refused and the input keeps its default.
    Choices noFile;
    EXPECT_FALSE(choices::apply(noFile, Command::InputLastFile));
    EXPECT_EQ(noFile.input, "default");
}
