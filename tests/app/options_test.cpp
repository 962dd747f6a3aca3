#include "options.h"

#include <gtest/gtest.h>

TEST(Options, HelpVersionAndErrors)
{
    using A = Options::Action;
    struct Case {
        std::vector<std::string> args;
        A action;
        std::string error;
    };
    const Case cases[] = {
        {{}, A::Run, ""},
        {{"--help"}, A::Help, ""},
        {{"-h"}, A::Help, ""},
        {{"--version"}, A::Version, ""},
        {{"--version", "--help"}, A::Help, ""},
        {{"--bogus"}, A::Error, "unknown option '--bogus'"},
        {{"--help", "-x"}, A::Error, "unknown option '-x'"},
        {{"file.wav"}, A::Error, "unexpected argument 'file.wav'"},
    };
    for (const Case& c : cases) {
        const Options o = parseOptions(c.args);
        EXPECT_EQ(o.action, c.action) << testing::PrintToString(c.args);
        EXPECT_EQ(o.error, c.error) << testing::PrintToString(c.args);
    }
}
