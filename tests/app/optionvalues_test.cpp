#include "app/options.h"

#include <gtest/gtest.h>

// Values that options_test.cpp's table leaves out: numbers in the spellings the number
// texts refuse, whole numbers with a sign, a unit or past int, and repeats under the
// option's other spelling. Each is an error with a message naming the option and the
// value; main() prints it and exits with status 2 (see app.missing_value and
// app.repeated_value in CMakeLists.txt).
TEST(OptionValues, NumbersInSpellingsTheBoxesRefuseAndRepeatsUnderAnotherSpelling)
{
    const auto graphTime = [](const std::string& v) {
        return "--graph-time: '" + v + "' is not a number from 1 to 20 (seconds)";
    };
    const auto pixels = [](const std::string& v) {
        return "--graph-width: '" + v + "' is not a whole number of pixels from 1 to 7680";
    };
    const auto level = [](const std::string& v) {
        return "--trigger-level: '" + v + "' is not a number";
    };
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--analyze", "r.wav", "--graph-time", "1e1"}, graphTime("1e1")},
        {{"--analyze", "r.wav", "--graph-time", "NaN"}, graphTime("NaN")},
        {{"--analyze", "r.wav", "--graph-time", "0,5"}, graphTime("0,5")},
        {{"--analyze", "r.wav", "--graph-time", "20.0000001"}, graphTime("20.0000001")},
        {{"--analyze", "r.wav", "--graph-time", " "}, graphTime(" ")},
        {{"--analyze", "r.wav", "--trigger-level", "1e308"}, level("1e308")},
        {{"--analyze", "r.wav", "--trigger-level", std::string(400, '9')},
         level(std::string(400, '9'))},
        {{"--analyze", "r.wav", "--trigger-level", "0,5"}, level("0,5")},
        {{"--analyze", "r.wav", "--graph-width", "+12"}, pixels("+12")},
        {{"--analyze", "r.wav", "--graph-width", "12px"}, pixels("12px")},
        {{"--analyze", "r.wav", "--graph-width", " 12"}, pixels(" 12")},
        {{"--analyze", "r.wav", "--graph-width", "-12"}, pixels("-12")},
        {{"--analyze", "r.wav", "--graph-width", "99999999999"}, pixels("99999999999")},
        {{"--analyze", "r.wav", "--graph-width", "30001"}, pixels("30001")},
        {{"--analyze"}, "option '--analyze' needs a value"},
        {{"--analyze="}, "option '--analyze' needs a value"},
        {{"--input=demo", "--input", "demo"}, "option '--input' given twice"},
        {{"--analyze", "a.wav", "--analyze=b.wav"}, "option '--analyze' given twice"},
        {{"--notch", "50", "--notch", "60"}, "option '--notch' given twice"},
    };
    for (const auto& [args, error] : cases) {
        const Options o = parseOptions(args);
        EXPECT_EQ(o.action, Options::Action::Error) << testing::PrintToString(args);
        EXPECT_EQ(o.error, error) << testing::PrintToString(args);
    }
}
