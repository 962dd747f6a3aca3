#include "capture/recording/recordingsource.h"

#include <algorithm>
#include <cstdio>

namespace capture {

namespace {

// Numbers tried past the last one in use before giving up: only a folder full of old
// recordings of the same name gets that far.
constexpr int kMaxTries = 10000;

} // namespace

Recording::Recording(RecordingSettings settings, Finished onFinished)
    : config(std::move(settings)), onFinished(std::move(onFinished))
{
}

Result<Recording::Created> Recording::createNext()
{
    RecordingInfo info{std::chrono::system_clock::now(), config.software, config.comment,
                       config.input, config.prefilter};
    std::string path;
    for (int tries = 0; tries < kMaxTries; ++tries, ++next) {
        path = numberedPath(config.path, next);
        auto file = RecordingFile::create(path, info);
        if (file) {
            ++next;
            return Created{path, std::move(file).value()};
        }
        if (file.error().code != ErrorCode::AlreadyExists)
            return Error{file.error().code,
                         "Cannot record to '" + path + "': " + file.error().reason};
    }
    return Error{ErrorCode::Failed, "Cannot record to '" + config.path +
                                        "': every numbered name up to '" + path + "' is taken."};
}

void Recording::discard(const std::string& path)
{
    std::remove(path.c_str());
    --next;
}

void Recording::started(const std::string& path, RecordingWriter* writer)
{
    writing = writer;
    writingPath = path;
    writingFailureTaken = false;
}

void Recording::finished(File file)
{
    if (!file.summary.error.empty() && !(writing && writingFailureTaken))
        failuresToTake.push_back(file);
    writing = nullptr;
    if (onFinished)
        onFinished(file);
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

Status RecordingSource::open(SampleSink& sink)
{
    tap.next = &sink; // before the inner source can deliver
    Status result = inner->open(tap);
    isOpen = result.ok();
    return result;
}

Status RecordingSource::start()
{
    if (writer)
        return {};
    auto created = recording->createNext();
    if (!created)
        return created.error();
    path = created->path;
    tap.ring.reset(); // nothing delivers: the inner source is not started
    auto started = RecordingWriter::start(tap.ring, std::move(created->file),
                                          recording->settings().writeInterval);
    if (!started) {
        recording->discard(path);
        return started.error();
    }
    writer = std::move(started).value();
    if (Status innerStarted = inner->start(); !innerStarted) {
        writer->finish();
        writer.reset();
        recording->discard(path);
        return innerStarted;
    }
    recording->started(path, writer.get());
    return {};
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

bool Recording::anyFailed() const
{
    return std::any_of(done.begin(), done.end(),
                       [](const File& file) { return !file.summary.error.empty(); });
}

std::optional<Recording::File> Recording::takeFailure()
{
    if (writing && !writingFailureTaken) {
        if (const RecordingWriter::Failure* failure = writing->failure()) {
            writingFailureTaken = true;
            RecordingWriter::Summary summary;
            summary.samples = failure->samples;
            summary.error = failure->reason;
            return File{writingPath, summary};
        }
    }
    if (failuresToTake.empty())
        return std::nullopt;
    File file = std::move(failuresToTake.front());
    failuresToTake.erase(failuresToTake.begin());
    return file;
}

void Recording::annotate(Annotation annotation)
{
    if (writing)
        writing->annotate(std::move(annotation));
}

SourceFactory RecordingSource::factory(SourceFactory inner, std::shared_ptr<Recording> recording)
{
    return
        [inner = std::move(inner), recording = std::move(recording)]() -> std::unique_ptr<Source> {
            std::unique_ptr<Source> source = inner ? inner() : nullptr;
            if (!source)
                return nullptr;
            return std::make_unique<RecordingSource>(std::move(source), recording);
        };
}

} // namespace capture
