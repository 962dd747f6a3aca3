#include "app/recordingreport.h"

#include "capture/core/sampleformat.h"

#include <cstdio>

namespace {

std::string seconds(std::uint64_t samples)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", double(samples) / capture::kSamplesPerSecond);
    return text;
}

} // namespace

std::string recordingReport(const capture::Recording::File& file)
{
    const capture::RecordingWriter::Summary& s = file.summary;
    std::string line = "heart-monitor: recorded " + seconds(s.samples) + " (" +
                       std::to_string(s.samples) + " samples) to '" + file.path + "'";
    const std::string lost = std::to_string(s.lost) + " samples (" + seconds(s.lost) + ")";
    if (!s.error.empty())
        line += ", then writing failed (" + s.error + "): the " + lost + " after are not in it";
    else if (s.lost > 0)
        line += "; " + lost + " were lost because the file could not be written fast enough";
    return line;
}

std::string recordingFailureMessage(const capture::Recording::File& file)
{
    const capture::RecordingWriter::Summary& s = file.summary;
    std::string why = s.error; // the system's words, or libsndfile's, which end in a stop
    if (why.ends_with('.'))
        why.pop_back();
    return "Writing the recording '" + file.path + "' failed: " + why + ".\n\nThe file holds " +
           seconds(s.samples) + " (" + std::to_string(s.samples) +
           " samples), complete; nothing after that is recorded. The monitor goes on.";
}
