#include "capture/recordingsource.h"

#include "capture/captureformat.h"
#include "capture/portaudiosource.h"

#include <cstdio>
#include <system_error>

namespace capture {

namespace {

// Numbers tried past the last one in use before giving up: only a folder full of old
// recordings of the same name gets that far.
constexpr int kMaxTries = 10000;

std::string seconds(std::uint64_t samples)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", double(samples) / kSamplesPerSecond);
    return text;
}

// One line for the user: what the file holds, and what it lacks.
std::string reportLine(const Recording::File& file)
{
    const RecordingWriter::Summary& s = file.summary;
    std::string line = "heart-monitor: recorded " + seconds(s.samples) + " (" +
                       std::to_string(s.samples) + " samples) to '" + file.path + "'";
    const std::string lost = std::to_string(s.lost) + " samples (" + seconds(s.lost) + ")";
    if (!s.error.empty())
        line += ", then writing failed (" + s.error + "): the " + lost + " after are not in it";
    else if (s.lost > 0)
        line += "; " + lost + " were lost because the file could not be written fast enough";
    return line;
}

} // namespace

Recording::Recording(RecordingSettings settings) : config(std::move(settings)) {}

std::unique_ptr<RecordingFile> Recording::createNext(std::string* path, std::string* error)
{
    RecordingInfo info{std::chrono::system_clock::now(), config.software, config.comment};
    for (int tries = 0; tries < kMaxTries; ++tries, ++next) {
        *path = numberedPath(config.path, next);
        bool exists = false;
        std::string why;
        if (auto file = RecordingFile::create(*path, info, &exists, &why)) {
            ++next;
            return file;
        }
        if (!exists) {
            *error = "Cannot record to '" + *path + "': " + why;
            return nullptr;
        }
    }
    *error = "Cannot record to '" + config.path + "': every numbered name up to '" + *path +
             "' is taken.";
    return nullptr;
}

void Recording::discard(const std::string& path)
{
    std::remove(path.c_str());
    --next;
}

void Recording::finished(File file)
{
    if (config.report) {
        std::fprintf(config.report, "%s\n", reportLine(file).c_str());
        std::fflush(config.report);
    }
    done.push_back(std::move(file));
}

RecordingSource::RecordingSource(std::unique_ptr<Source> inner,
                                 std::shared_ptr<Recording> recording)
    : recording(std::move(recording)), tap(this->recording->settings().ringSamples),
      inner(std::move(inner))
{
}

RecordingSource::~RecordingSource()
{
    if (isOpen)
        close();
}

OpenResult RecordingSource::open(SampleSink& sink)
{
    tap.next = &sink; // before the inner source can deliver
    OpenResult result = inner->open(tap);
    isOpen = result.code == 0;
    return result;
}

bool RecordingSource::start()
{
    if (writer)
        return true;
    lastStartError.clear();
    std::unique_ptr<RecordingFile> file = recording->createNext(&path, &lastStartError);
    if (!file)
        return false;
    tap.ring.reset(); // nothing delivers: the inner source is not started
    try {
        writer = std::make_unique<RecordingWriter>(tap.ring, std::move(file),
                                                   recording->settings().beforeWrite);
    } catch (const std::system_error& e) {
        lastStartError = std::string("The recording's thread did not start: ") + e.what();
        recording->discard(path);
        return false;
    }
    if (!inner->start()) {
        writer->finish();
        writer.reset();
        recording->discard(path);
        return false;
    }
    return true;
}

std::string RecordingSource::startError() const
{
    return lastStartError.empty() ? inner->startError() : lastStartError;
}

void RecordingSource::stop()
{
    inner->stop(); // from here on the tap is not called
    if (!writer)
        return;
    Recording::File file{path, writer->finish()};
    writer.reset();
    recording->finished(std::move(file));
}

void RecordingSource::close()
{
    stop();
    inner->close();
    isOpen = false;
}

void RecordingSource::Tap::deliver(const std::int16_t* samples, std::size_t count) noexcept
{
    next->deliver(samples, count);
    ring.write(samples, count);
}

SourceFactory RecordingSource::factory(SourceFactory inner, std::shared_ptr<Recording> recording)
{
    return [inner = std::move(inner), recording = std::move(recording)] {
        return std::make_unique<RecordingSource>(inner ? inner() : makePortAudioSource(),
                                                 recording);
    };
}

} // namespace capture
