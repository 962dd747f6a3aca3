#include "capture/inputs.h"

#include "capture/ecgreader.h"
#include "capture/filereader.h"
#include "capture/pacedsource.h"
#include "capture/portaudiosession.h"
#include "capture/portaudiosource.h"
#include "capture/wavein.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace capture {

namespace {

bool allDigits(const std::string& s)
{
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits, optionally a point and more digits: "72", "72.5".
std::optional<double> plainDecimal(const std::string& s)
{
    const std::size_t point = s.find('.');
    const std::string whole = s.substr(0, point);
    if (!allDigits(whole) || (point != std::string::npos && !allDigits(s.substr(point + 1))))
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::string fileReason(const std::string& path, const std::string& why)
{
    return "Audio file '" + path + "': " + why;
}

ReaderOpener readerOpener(const InputSpec& input)
{
    if (input.kind == InputSpec::Kind::Demo) {
        const double bpm = input.beatsPerMinute;
        return [bpm](OpenResult&) { return std::make_unique<EcgReader>(bpm); };
    }
    const std::string path = input.path;
    return [path](OpenResult& failure) -> std::unique_ptr<SampleReader> {
        std::string why;
        std::unique_ptr<FileReader> reader = FileReader::open(path, &why);
        if (!reader)
            failure = {MMSYSERR_READERROR, fileReason(path, why)};
        return reader;
    };
}

} // namespace

std::optional<InputSpec> parseInputSpec(const std::string& text, std::string* error)
{
    auto fail = [&](std::string why) -> std::optional<InputSpec> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    InputSpec input;
    if (text.empty())
        return fail("The input is empty: give default, demo, demo:BPM, a device number or name "
                    "(see --list-inputs) or an audio file.");
    if (text == "default")
        return input;
    if (text == "demo") {
        input.kind = InputSpec::Kind::Demo;
        return input;
    }
    if (text.starts_with("demo:")) {
        const std::string rate = text.substr(5);
        const std::optional<double> bpm = plainDecimal(rate);
        if (!bpm || *bpm < 20 || *bpm > 300)
            return fail("In '" + text +
                        "' the heart rate must be a number from 20 to 300 beats per minute.");
        input.kind = InputSpec::Kind::Demo;
        input.beatsPerMinute = *bpm;
        return input;
    }
    if (allDigits(text)) {
        int number = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (ec != std::errc() || end != text.data() + text.size())
            return fail("No input device number " + text + " (see --list-inputs)");
        input.kind = InputSpec::Kind::DeviceNumber;
        input.deviceNumber = number;
        return input;
    }
    std::error_code ec;
    if (std::filesystem::exists(text, ec)) {
        input.kind = InputSpec::Kind::File;
        input.path = text;
        return input;
    }
    input.kind = InputSpec::Kind::DeviceName;
    input.deviceName = text;
    return input;
}

std::string checkInput(const InputSpec& input)
{
    switch (input.kind) {
    case InputSpec::Kind::Default:
    case InputSpec::Kind::Demo:
        return {};
    case InputSpec::Kind::DeviceNumber:
    case InputSpec::Kind::DeviceName: {
        PortAudioSession session;
        if (!session.ok())
            return "The input devices cannot be listed. PortAudio: " + session.errorText();
        DeviceRef device;
        if (input.kind == InputSpec::Kind::DeviceNumber)
            device.number = input.deviceNumber;
        else
            device.name = input.deviceName;
        return lookUpInputDevice(device).failure.reason;
    }
    case InputSpec::Kind::File: {
        std::string why;
        return FileReader::open(input.path, &why) ? std::string() : fileReason(input.path, why);
    }
    }
    return {};
}

SourceFactory makeSourceFactory(const InputSpec& input)
{
    switch (input.kind) {
    case InputSpec::Kind::Default:
        return [] { return makePortAudioSource(); };
    case InputSpec::Kind::DeviceNumber:
        return [number = input.deviceNumber] { return makePortAudioSource(DeviceRef{number, {}}); };
    case InputSpec::Kind::DeviceName:
        return [name = input.deviceName] {
            return makePortAudioSource(DeviceRef{std::nullopt, name});
        };
    case InputSpec::Kind::Demo:
    case InputSpec::Kind::File:
        break;
    }
    return [opener = readerOpener(input)] { return std::make_unique<PacedSource>(opener); };
}

std::shared_ptr<SteppedSource::Feed> makeSteppedFeed(const InputSpec& input, std::string* error)
{
    if (input.kind != InputSpec::Kind::Demo && input.kind != InputSpec::Kind::File) {
        if (error)
            *error = "A recording device plays at its own pace: a run on a simulated clock "
                     "needs demo or an audio file.";
        return nullptr;
    }
    return std::make_shared<SteppedSource::Feed>(readerOpener(input));
}

} // namespace capture
