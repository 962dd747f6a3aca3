#include "app/convertrun.h"

#include "app/exitstatus.h"
#include "app/samefile.h"
#include "capture/convert/csvwriter.h"
#include "capture/convert/edfwriter.h"
#include "capture/convert/soundwriter.h"
#include "capture/inputs/fileinput.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

std::string extensionOf(const std::string& path)
{
    const auto dot = path.rfind('.');
    std::string e = dot == std::string::npos ? std::string() : path.substr(dot);
    std::transform(e.begin(), e.end(), e.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return e;
}

} // namespace

int runConvert(const Options& options)
{
    const std::string& input = options.convertInput;
    const std::string& output = options.convertOutput;
    auto record = capture::openInputRecord(input, options.records);
    if (!record)
        return failure(record.error().reason);
    // Nothing the input is read from may be written over: its header, signal files,
    // segments and annotations.
    std::vector<NamedFile> inputs;
    for (const std::string& file : (*record)->files())
        inputs.push_back({"--convert", file});
    if (const auto clash = outputOverInput(inputs, {{"--convert's output", output}}))
        return usageError(*clash);
    const auto warning = [](const std::string& text) {
        std::fprintf(stderr, "heart-monitor: warning: %s\n", text.c_str());
    };
    const std::string extension = extensionOf(output);
    if (!options.channel.empty() && (extension == ".csv" || extension == ".edf"))
        return usageError("--channel picks the channel of a .wav or .flac output; a " +
                          extension.substr(1) + " file holds every channel");
    capture::Status written;
    if (extension == ".csv") {
        written = capture::writeCsv(**record, output);
    } else if (extension == ".edf") {
        written = capture::writeEdfPlus(**record, output);
    } else {
        record->reset();
        auto reader = capture::openFileInput(input, options.channel, warning, options.records);
        if (!reader)
            return failure(reader.error().reason);
        written = capture::writeSound(**reader, output);
    }
    if (!written)
        return failure(written.error().reason);
    return 0;
}
