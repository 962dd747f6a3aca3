#include "capture/inputs/inputs.h"
#include "recordingtest.h"
#include "soundfiles.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sndfile.h>
#include <sys/stat.h>
#include <thread>

namespace {

using capture::InputSpec;
using Kind = capture::InputSpec::Kind;

InputSpec demo(double bpm)
{
    InputSpec wanted;
    wanted.kind = Kind::Demo;
    wanted.beatsPerMinute = bpm;
    return wanted;
}

InputSpec deviceNumber(int number)
{
    InputSpec wanted;
    wanted.kind = Kind::DeviceNumber;
    wanted.deviceNumber = number;
    return wanted;
}

InputSpec deviceName(std::string name)
{
    InputSpec wanted;
    wanted.kind = Kind::DeviceName;
    wanted.deviceName = std::move(name);
    return wanted;
}

InputSpec file(std::string path)
{
    InputSpec wanted;
    wanted.kind = Kind::File;
    wanted.path = std::move(path);
    return wanted;
}

// What a check says: "" when the input can be used, else its reason.
std::string reasonOf(const capture::Status& status)
{
    return status ? std::string() : status.error().reason;
}

class Inputs : public RecordingTest {
protected:
    TempFolder folder;
};

TEST_F(Inputs, ParsesEachKindOfInput)
{
    const std::string existing = folder.file("rec.wav").string();
    std::ofstream(existing) << "x";
    const std::string missing = folder.file("gone.wav").string();
    const std::pair<std::string, InputSpec> cases[] = {
        {"default", InputSpec{}},
        {"demo", demo(72)},
        {"demo:40", demo(40)},
        {"demo:20", demo(20)},
        {"demo:300", demo(300)},
        {"demo:72.5", demo(72.5)},
        {"3", deviceNumber(3)},
        {"007", deviceNumber(7)},
        {existing, file(existing)},
        {folder.file("").string(), file(folder.file("").string())}, // checkInput says why not
        {missing, deviceName(missing)},
        {"ALSA: pulse", deviceName("ALSA: pulse")},
        {"Demo", deviceName("Demo")},
        {"-1", deviceName("-1")},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto wanted = capture::parseInputSpec(text);
        ASSERT_TRUE(wanted) << wanted.error().reason;
        EXPECT_EQ(*wanted, expected);
    }
}

TEST_F(Inputs, RefusesBadRatesAndNumbers)
{
    const std::pair<const char*, const char*> cases[] = {
        {"demo:", "from 20 to 300 beats per minute"},
        {"demo:19", "from 20 to 300"},
        {"demo:19.99", "from 20 to 300"},
        {"demo:300.5", "from 20 to 300"},
        {"demo:0", "from 20 to 300"},
        {"demo:abc", "from 20 to 300"},
        {"demo:-72", "from 20 to 300"},
        {"demo:+72", "from 20 to 300"},
        {"demo:1e2", "from 20 to 300"},
        {"demo:72.", "from 20 to 300"},
        {"demo:.5", "from 20 to 300"},
        {"demo: 72", "from 20 to 300"},
        {"demo:72 ", "from 20 to 300"},
        {"demo:0x48", "from 20 to 300"},
        {"99999999999", "No input device number 99999999999"},
        {"", "The input is empty"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        const auto wanted = capture::parseInputSpec(text);
        ASSERT_FALSE(wanted);
        const std::string& error = wanted.error().reason;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

TEST_F(Inputs, StartUpCheckSaysWhatIsWrong)
{
    const auto notAudio = folder.file("notes.txt");
    std::ofstream(notAudio) << "not a sound\n";
    const auto wav = folder.file("fine.wav");
    const std::int16_t samples[] = {1, 2, 3};
    ASSERT_TRUE(writeSoundFile(wav, samples, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const std::string missing = folder.file("gone.wav").string();
    const std::string fifo = folder.file("pipe.wav").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = folder.file("").string();

    // The kinds that are not regular files parse as files, so that the check names them.
    for (const std::string& path : {fifo, std::string("/dev/null"), dir}) {
        const auto parsed = capture::parseInputSpec(path);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, file(path));
    }
    const std::pair<InputSpec, std::string> cases[] = {
        {InputSpec{}, ""},
        {demo(150), ""},
        {file(wav.string()), ""},
        {file(missing), "Audio file '" + missing + "': No such file or directory."},
        {file(fifo), "Audio file '" + fifo +
                         "': Is a FIFO (named pipe): an audio file must be a regular file."},
        {file("/dev/null"),
         "Audio file '/dev/null': Is a character device: an audio file must be a regular file."},
        {file(dir), "Audio file '" + dir + "': Is a directory."},
        {file(notAudio.string()),
         "Audio file '" + notAudio.string() +
             "': Format not recognised. Nor is it an EDF, BDF or WFDB record, and this run has no "
             "reader of the other record formats."},
        {deviceName("Foo"), "No input device named 'Foo' (see --list-inputs)"},
        // Names that no device has but that read as files'.
        {deviceName(missing), "Audio file '" + missing + "': No such file or directory."},
        {deviceName("take 2.FLAC"), "Audio file 'take 2.FLAC': No such file or directory."},
        {deviceName("USB Audio 2.0"), "No input device named 'USB Audio 2.0' (see --list-inputs)"},
        {deviceNumber(9999), "No input device number 9999 (see --list-inputs)"},
    };
    for (const auto& [wanted, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(reasonOf(capture::checkInput(wanted)), expected);
    }
}

// Whatever this machine has: every input listed is found again by its number and its name.
TEST_F(Inputs, ListedInputsPassTheCheckByNumberAndByName)
{
    const std::vector<capture::InputInfo> inputs = capture::listInputs();
    std::set<std::string> names;
    int defaults = 0;
    for (const capture::InputInfo& input : inputs) {
        SCOPED_TRACE(input.name);
        EXPECT_TRUE(names.insert(input.name).second) << "name listed twice";
        defaults += input.isDefault;
        for (const std::string& text : {std::to_string(input.number), input.name}) {
            const auto wanted = capture::parseInputSpec(text);
            ASSERT_TRUE(wanted);
            EXPECT_EQ(reasonOf(capture::checkInput(*wanted)), "");
        }
    }
    EXPECT_LE(defaults, 1);
}

TEST_F(Inputs, ListForTheCommandLine)
{
    EXPECT_EQ(capture::formatInputList({}), "No recording input devices were found.\n");
    EXPECT_EQ(capture::formatInputList(
                  {{3, "ALSA: pulse", true}, {12, "ALSA: USB Audio: - (hw:1,0)", false}}),
              "Input devices (give --input the number or the name):\n"
              "   3  ALSA: pulse  (default)\n"
              "  12  ALSA: USB Audio: - (hw:1,0)\n");
}

TEST_F(Inputs, AFailedOpenNamesTheInputInTheErrorText)
{
    const std::string notAudio = folder.file("rec.wav").string();
    std::ofstream(notAudio) << "not a sound\n";
    const std::tuple<InputSpec, MMRESULT, std::string> cases[] = {
        {deviceName("Foo"), MMSYSERR_BADDEVICEID,
         "No recording device is available. No input device named 'Foo' (see --list-inputs)"},
        {deviceNumber(9999), MMSYSERR_BADDEVICEID,
         "No recording device is available. No input device number 9999 (see --list-inputs)"},
        {file(notAudio), MMSYSERR_READERROR,
         "The recording input cannot be read. Audio file '" + notAudio +
             "': Format not recognised. Nor is it an EDF, BDF or WFDB record, and this run has no "
             "reader of the other record formats."},
    };
    for (const auto& [wanted, code, text] : cases) {
        SCOPED_TRACE(text);
        hwi = 0xABCD;
        EXPECT_EQ(open(capture::makeSourceFactory(wanted)), code);
        EXPECT_EQ(hwi, 0xABCDu);
        EXPECT_EQ(errorText(code), text);
    }
    hwi = 0;
}

// The live program plays a file in real time, then goes quiet.
TEST_F(Inputs, AFilePlaysIntoTheDeviceAndThenGoesQuiet)
{
    std::vector<std::int16_t> ramp(4410); // 0.1 s
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = std::int16_t(i * 7 - 15000);
    const auto path = folder.file("ramp.flac");
    ASSERT_TRUE(writeSoundFile(path, ramp, 44100, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    const auto wanted = capture::parseInputSpec(path.string());
    ASSERT_TRUE(wanted);
    ASSERT_EQ(wanted->kind, Kind::File);

    constexpr std::uint32_t kLength = 8820; // 0.2 s
    ASSERT_NO_FATAL_FAILURE(record(capture::makeSourceFactory(*wanted), kLength));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readFlags(hdr) != (WHDR_DONE | WHDR_PREPARED)) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the buffer never filled";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::vector<std::int16_t> got = recorded();
    ASSERT_EQ(got.size(), kLength);
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + 4410, got.end(), [](std::int16_t s) { return s == 0; }));
}

TEST_F(Inputs, TheDemoPlaysIntoTheDevice)
{
    const auto wanted = capture::parseInputSpec("demo:150");
    ASSERT_TRUE(wanted);
    ASSERT_NO_FATAL_FAILURE(record(capture::makeSourceFactory(*wanted), 44100));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readFlags(hdr) != (WHDR_DONE | WHDR_PREPARED)) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the buffer never filled";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A second of the demo at 150 per minute holds two or three R waves near 75% of full scale.
    const std::vector<std::int16_t> got = recorded();
    EXPECT_GT(*std::max_element(got.begin(), got.end()), 0.7 * 32768);
}

TEST_F(Inputs, ASimulatedClockTakesTheDemoOrAFileButNoDevice)
{
    const auto none = capture::makeSteppedFeed(InputSpec{});
    ASSERT_FALSE(none);
    EXPECT_NE(none.error().reason.find("demo or an audio file"), std::string::npos)
        << none.error().reason;
    EXPECT_FALSE(capture::makeSteppedFeed(deviceNumber(0)));

    auto feed = capture::makeSteppedFeed(demo(72));
    ASSERT_TRUE(feed);
    EXPECT_TRUE((*feed)->advanceTo(10 * 44100));
    EXPECT_EQ((*feed)->produced(), 10u * 44100);
}

} // namespace
