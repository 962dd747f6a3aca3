#include "capture/recording/recordingwriter.h"

#include <algorithm>
#include <system_error>

namespace capture {

namespace {

constexpr std::size_t kBlock = 8192; // samples written at a time

} // namespace

RecordingWriter::RecordingWriter(SampleRing& ring, std::unique_ptr<RecordingFile> file,
                                 std::chrono::milliseconds interval)
    : ring(ring), file(std::move(file)), interval(interval), block(kBlock)
{
}

Result<std::unique_ptr<RecordingWriter>> RecordingWriter::start(SampleRing& ring,
                                                                std::unique_ptr<RecordingFile> file,
                                                                std::chrono::milliseconds interval)
{
    std::unique_ptr<RecordingWriter> writer(new RecordingWriter(ring, std::move(file), interval));
    try {
        writer->thread = std::thread(&RecordingWriter::run, writer.get());
    } catch (const std::system_error& e) {
        writer->finished = true; // no thread to end; the file closes with the writer
        return Error{ErrorCode::Failed,
                     std::string("The recording's thread did not start: ") + e.what()};
    }
    return writer;
}

RecordingWriter::~RecordingWriter()
{
    finish();
}

RecordingWriter::Summary RecordingWriter::finish()
{
    if (finished)
        return summary;
    finished = true;
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    thread.join(); // the file is closed: the summary is final
    summary.lost += ring.lost();
    return summary;
}

void RecordingWriter::annotate(Annotation annotation)
{
    const std::lock_guard lock(mutex);
    annotations.push_back(std::move(annotation));
}

// The writer's thread.
void RecordingWriter::run() noexcept
{
    for (;;) {
        bool last = false;
        {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, interval, [this] { return stopping; });
            // The producer had stopped before `stopping` was set: this round empties the
            // ring for good.
            last = stopping;
        }
        drain();
        passAnnotations();
        if (last) {
            closeFile();
            return;
        }
    }
}

void RecordingWriter::drain()
{
    while (const std::size_t n = ring.read(block.data(), block.size())) {
        const std::size_t written = fileClosed ? 0 : file->write(block.data(), n);
        summary.samples += written;
        summary.lost += n - written;
        // Nothing more goes into the file, so that it holds no gap.
        if (!fileClosed && !file->error().empty())
            closeFile();
    }
}

// The writer's thread: the annotations given so far go to the file, unless it is closed.
void RecordingWriter::passAnnotations()
{
    {
        const std::lock_guard lock(mutex);
        annotating.swap(annotations);
    }
    if (!fileClosed)
        for (const Annotation& annotation : annotating)
            file->annotate(annotation);
    annotating.clear();
}

// The writer's thread, once: after a failure, what the file holds is counted from the
// file, which may hold less than it took, and the failure published.
void RecordingWriter::closeFile()
{
    if (fileClosed)
        return;
    fileClosed = true;
    if (const Status closing = file->close(); closing)
        return;
    const std::uint64_t held = file->samplesHeld();
    const std::uint64_t taken = summary.samples;
    summary.samples = std::min(held, taken);
    summary.lost += taken - summary.samples;
    summary.error = file->error();
    failed = Failure{summary.error, summary.samples};
    failurePublished.store(true, std::memory_order_release);
}

} // namespace capture
