/*
 * Builds small trees of real files and links under the temporary directory, then checks that
 * clashes are found by the file a path leads to, not by its spelling. Each test runs a table
 * through one function, whose optional result is empty for no clash and otherwise a message
 * opening with the options and values. The process id in the folder names keeps test processes
 * running at once apart.
 */
#include "app/samefile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

// An output is refused when it is the input's file under any name, and only then.
TEST(OutputOverInput, FindsTheInputUnderEveryName)
{
    const fs::path dir = fs::temp_directory_path() / ("hm-samefile-" + std::to_string(getpid()));
    fs::create_directories(dir / "sub");
    const std::string rec = (dir / "rec.wav").string();
    std::ofstream(rec) << "RIFF";
    // Holds the same bytes as rec.wav, so a comparison by content would fail its case.
    std::ofstream((dir / "other.wav").string()) << "RIFF";
    fs::create_symlink(rec, dir / "link.wav");
    fs::create_hard_link(rec, dir / "hard.wav");

    struct Case {
        std::string output;
        bool clash;
    };
    const Case cases[] = {
        {rec, true},
        {(dir / "sub" / ".." / "rec.wav").string(), true},
        {(dir / "link.wav").string(), true},
        {(dir / "hard.wav").string(), true},
        {(dir / "other.wav").string(), false},
        {(dir / "new.csv").string(), false}, // not there yet: nothing to overwrite
        {"", false},
    };
    for (const Case& c : cases) {
        // The input is itself named through a symlink, so even the plain rec.wav case needs links
        // followed. The snapshot in a folder that does not exist comes first and must not stop the
        // check from reaching --beats.
        const auto clash =
            outputOverInput({{"--analyze", (dir / "link.wav").string()}},
                            {{"--snapshot", "/no/such/file.png"}, {"--beats", c.output}});
        EXPECT_EQ(clash.has_value(), c.clash) << c.output;
        if (clash) {
            // Searching back from position 0 can match only at the start, so the message's ending
            // stays free.
            EXPECT_EQ(
                clash->rfind("--beats '" + c.output + "' is the file that --analyze reads", 0), 0u)
                << *clash;
        }
    }
    EXPECT_FALSE(outputOverInput({}, {{"--beats", rec}}));
    fs::remove_all(dir);
}

// Two outputs are refused when they would be one file, whether it is there yet or not.
TEST(OutputsOverEachOther, FindsTwoOutputsThatAreOneFile)
{
    const fs::path dir = fs::temp_directory_path() / ("hm-sameout-" + std::to_string(getpid()));
    fs::create_directories(dir / "sub");
    // Makes sub/y.png and alias/y.png one file before it exists, which only resolving the parent
    // folder can show.
    fs::create_directory_symlink(dir / "sub", dir / "alias");
    const std::string there = (dir / "there.csv").string();
    std::ofstream(there) << "x";
    // A hard link has no target to follow; only the file's identity ties the two names together.
    fs::create_hard_link(there, dir / "hard.csv");

    struct Case {
        std::string first, second;
        bool clash;
    };
    const Case cases[] = {
        {(dir / "x.html").string(), (dir / "x.html").string(), true}, // not there yet
        {(dir / "sub" / "y.png").string(), (dir / "alias" / "y.png").string(), true},
        {there, (dir / "hard.csv").string(), true},
        {(dir / "x.html").string(), (dir / "x.csv").string(), false},
        {"-", "-", false}, // standard output is checked elsewhere
        {"", "", false},
    };
    for (const Case& c : cases) {
        const auto clash = outputsOverEachOther({{"--report", c.first}, {"--beats", c.second}});
        EXPECT_EQ(clash.has_value(), c.clash) << c.first << " " << c.second;
        if (clash) {
            EXPECT_EQ(clash->rfind("--report '" + c.first + "' and --beats '" + c.second +
                                       "' are one file",
                                   0),
                      0u)
                << *clash;
        }
    }
    fs::remove_all(dir);
}
