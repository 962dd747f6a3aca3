// Where the monitor finds its libbiosig child: beside itself (a build folder), else where
// an installation puts it; a file that is no executable is passed over, and when neither
// place has it, the installed place is the one named as missing.

#include "capture/biosig/biosigprogram.h"
#include "soundfiles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace capture;
namespace fs = std::filesystem;

void makeFile(const fs::path& path, fs::perms permissions)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, permissions);
}

constexpr fs::perms kExecutable = fs::perms::owner_all;
constexpr fs::perms kPlain = fs::perms::owner_read | fs::perms::owner_write;

struct PlaceCase {
    const char* what;
    bool beside;            // bin/heart-monitor-biosig, executable
    bool besideNotRunnable; // bin/heart-monitor-biosig, not executable
    bool besideFolder;      // bin/heart-monitor-biosig/, a folder
    bool installed;         // the installed place, executable
    const char* expected;   // "beside" or "installed"
};

TEST(BiosigProgram, TheChildIsFoundBesideTheProgramElseWhereItIsInstalled)
{
    const PlaceCase cases[] = {
        {"both", true, false, false, true, "beside"},
        {"beside alone", true, false, false, false, "beside"},
        {"installed alone", false, false, false, true, "installed"},
        {"a file beside that does not run", false, true, false, true, "installed"},
        {"a folder beside", false, false, true, true, "installed"},
        {"neither: the installed place is named", false, false, false, false, "installed"},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder root;
        const fs::path program = root.file("bin/heart-monitor");
        makeFile(program, kExecutable);
        const fs::path beside = root.file("bin/heart-monitor-biosig");
        const fs::path installed =
            (root.file("bin") / HM_BIOSIG_FROM_BIN / "heart-monitor-biosig").lexically_normal();
        if (c.beside)
            makeFile(beside, kExecutable);
        if (c.besideNotRunnable)
            makeFile(beside, kPlain);
        if (c.besideFolder)
            fs::create_directories(beside);
        if (c.installed)
            makeFile(installed, kExecutable);
        const fs::path want = std::string(c.expected) == "beside" ? beside : installed;
        EXPECT_EQ(findBiosigChild(program.string()), want.string());
        // A program whose file was replaced while it ran still looks in its own folder.
        EXPECT_EQ(findBiosigChild(program.string() + " (deleted)"), want.string());
    }
    // The installed place lies outside the program's folder, in the package's own folder.
    TempFolder root;
    const auto places = biosigChildPlaces(root.file("bin/heart-monitor").string());
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(fs::path(places[1]).parent_path().filename(), "heart-monitor");
    EXPECT_NE(fs::path(places[1]).parent_path(), root.file("bin"));
}

TEST(BiosigProgram, NoProgramFolderKnownFindsNothingRelativeToTheWorkingFolder)
{
    EXPECT_EQ(findBiosigChild(""), "");
    EXPECT_EQ(findBiosigChild("heart-monitor"), "");
    EXPECT_TRUE(biosigChildPlaces("bin/heart-monitor").empty());
}

TEST(BiosigProgram, TheRunningProgramIsThisTest)
{
    const std::string self = runningExecutable();
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(fs::path(self).is_absolute());
    EXPECT_EQ(fs::path(self).filename(), "capture_biosig_tests");
}

} // namespace
