#include "capture/inputs/inputs.h"

#include "capture/portaudio/portaudiosession.h"
#include "capture/sources/ecgreader.h"
#include "capture/sources/pacedsource.h"
#include "capture/sources/portaudiosource.h"
#include "cli/numbers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace capture {

namespace {

// Where a user finds the devices' numbers and names.
const std::string kSeeList = " (see --list-inputs)";

std::string fileReason(const std::string& path, const std::string& why)
{
    return "Audio file '" + path + "': " + why;
}

// Whether a name reads as a file's: it holds a slash or ends in a sound file's or a
// record's extension.
bool looksLikePath(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return true;
    std::string extension = std::filesystem::path(name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const auto* list : {&soundFileExtensions(), &recordFileExtensions()})
        if (std::find(list->begin(), list->end(), extension) != list->end())
            return true;
    return extension == ".raw";
}

DeviceRef deviceOf(const InputSpec& input)
{
    DeviceRef device;
    if (input.kind == InputSpec::Kind::DeviceNumber)
        device.number = input.deviceNumber;
    else
        device.name = input.deviceName;
    device.hint = kSeeList;
    return device;
}

ReaderOpener readerOpener(const InputSpec& input, InputWarning warning)
{
    if (input.kind == InputSpec::Kind::Demo) {
        const double bpm = input.beatsPerMinute;
        return [bpm]() -> Result<std::unique_ptr<SampleReader>> {
            return std::unique_ptr<SampleReader>(std::make_unique<EcgReader>(bpm));
        };
    }
    return
        [path = input.path, channel = input.channel, records = input.records,
         warning = std::move(warning)] { return openFileInput(path, channel, warning, records); };
}

} // namespace

const std::vector<std::string>& soundFileExtensions()
{
    static const std::vector<std::string> list = {".wav", ".flac", ".ogg",  ".oga", ".opus",
                                                  ".aif", ".aiff", ".aifc", ".au",  ".snd",
                                                  ".caf", ".w64",  ".rf64", ".mp3", ".voc"};
    return list;
}

const std::vector<std::string>& recordFileExtensions()
{
    // WFDB by its header; EDF, EDF+, BDF; GDF; SCP-ECG; HL7aECG (XML); MFER.
    static const std::vector<std::string> list = {".hea", ".edf", ".bdf", ".gdf",
                                                  ".scp", ".xml", ".mwf"};
    return list;
}

Result<InputSpec> parseInputSpec(const std::string& text, const RecordOptions& records)
{
    auto fail = [](std::string why) { return Error{ErrorCode::Failed, std::move(why)}; };
    InputSpec input;
    if (text.empty())
        return fail("The input is empty: give default, demo, demo:BPM, a device number or name" +
                    kSeeList + " or an audio file.");
    if (text == "default")
        return input;
    if (text == "demo") {
        input.kind = InputSpec::Kind::Demo;
        return input;
    }
    if (text.starts_with("demo:")) {
        const std::optional<double> bpm = cli::plainDecimal(std::string_view(text).substr(5));
        if (!bpm || *bpm < 20 || *bpm > 300)
            return fail("In '" + text +
                        "' the heart rate must be a number from 20 to 300 beats per minute.");
        input.kind = InputSpec::Kind::Demo;
        input.beatsPerMinute = *bpm;
        return input;
    }
    if (!text.empty() &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const std::optional<int> number = cli::wholeNumber(text);
        if (!number)
            return fail("No input device number " + text + kSeeList);
        input.kind = InputSpec::Kind::DeviceNumber;
        input.deviceNumber = *number;
        return input;
    }
    std::error_code ec;
    // A WFDB record is named as the field's tools name it too: without its ".hea".
    if (std::filesystem::exists(text, ec) || std::filesystem::is_regular_file(text + ".hea", ec)) {
        input.kind = InputSpec::Kind::File;
        input.path = text;
        input.records = records;
        return input;
    }
    input.kind = InputSpec::Kind::DeviceName;
    input.deviceName = text;
    return input;
}

Status checkInput(const InputSpec& input)
{
    switch (input.kind) {
    case InputSpec::Kind::Default:
    case InputSpec::Kind::Demo:
        return {};
    case InputSpec::Kind::DeviceNumber:
    case InputSpec::Kind::DeviceName: {
        // A name that no device has but that reads as a file's is a file that is not there.
        const bool asPath =
            input.kind == InputSpec::Kind::DeviceName && looksLikePath(input.deviceName);
        const Error missingFile{ErrorCode::Unreadable,
                                fileReason(input.deviceName, "No such file or directory.")};
        PortAudioSession session;
        if (!session.ok() && asPath)
            return missingFile;
        if (!session.ok())
            return Error{ErrorCode::NoDriver,
                         "The input devices cannot be listed. PortAudio: " + session.errorText()};
        const Result<InputInfo> found = lookUpInputDevice(deviceOf(input));
        if (!found)
            return asPath ? missingFile : found.error();
        return {};
    }
    case InputSpec::Kind::File: {
        const auto reader = openFileInput(input.path, input.channel, {}, input.records);
        if (!reader)
            return reader.error();
        return {};
    }
    }
    return {};
}

SourceFactory makeSourceFactory(const InputSpec& input, InputWarning warning)
{
    switch (input.kind) {
    case InputSpec::Kind::Default:
        return [] { return makePortAudioSource(); };
    case InputSpec::Kind::DeviceNumber:
    case InputSpec::Kind::DeviceName:
        return [device = deviceOf(input)] { return makePortAudioSource(device); };
    case InputSpec::Kind::Demo:
    case InputSpec::Kind::File:
        break;
    }
    return [opener = readerOpener(input, std::move(warning))] {
        return std::make_unique<PacedSource>(opener);
    };
}

Result<std::shared_ptr<SteppedSource::Feed>> makeSteppedFeed(const InputSpec& input,
                                                             InputWarning warning)
{
    if (input.kind != InputSpec::Kind::Demo && input.kind != InputSpec::Kind::File)
        return Error{ErrorCode::Failed,
                     "A recording device plays at its own pace: a run on a simulated clock "
                     "needs demo or an audio file."};
    return std::make_shared<SteppedSource::Feed>(readerOpener(input, std::move(warning)));
}

std::string formatInputList(const std::vector<InputInfo>& inputs)
{
    if (inputs.empty())
        return "No recording input devices were found.\n";
    std::size_t width = 1;
    for (const InputInfo& input : inputs)
        width = std::max(width, std::to_string(input.number).size());
    std::string text = "Input devices (give --input the number or the name):\n";
    for (const InputInfo& input : inputs) {
        const std::string number = std::to_string(input.number);
        text += "  " + std::string(width - number.size(), ' ') + number + "  " + input.name;
        if (input.isDefault)
            text += "  (default)";
        text += '\n';
    }
    return text;
}

} // namespace capture
