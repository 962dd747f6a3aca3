#include "capture/recordingwriter.h"

#include <chrono>

namespace capture {

namespace {

constexpr std::chrono::milliseconds kInterval{10};
constexpr std::size_t kBlock = 8192; // samples written at a time

} // namespace

RecordingWriter::RecordingWriter(SampleRing& ring, std::unique_ptr<RecordingFile> file,
                                 std::function<void()> beforeWrite)
    : ring(ring), file(std::move(file)), beforeWrite(std::move(beforeWrite)), block(kBlock)
{
    thread = std::thread(&RecordingWriter::run, this);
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
    thread.join();
    summary.lost += ring.lost();
    const std::string closing = file->close();
    if (summary.error.empty())
        summary.error = closing;
    return summary;
}

// The writer's thread.
void RecordingWriter::run() noexcept
{
    for (;;) {
        bool last = false;
        {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, kInterval, [this] { return stopping; });
            // The producer had stopped before `stopping` was set: this round empties the
            // ring for good.
            last = stopping;
        }
        if (beforeWrite)
            beforeWrite();
        drain();
        if (last)
            return;
    }
}

void RecordingWriter::drain()
{
    while (const std::size_t n = ring.read(block.data(), block.size())) {
        const std::size_t written = failed ? 0 : file->write(block.data(), n);
        summary.samples += written;
        summary.lost += n - written;
        if (!failed && written < n) {
            // Nothing more goes into the file, so that it holds no gap.
            failed = true;
            summary.error = file->error();
        }
    }
}

} // namespace capture
