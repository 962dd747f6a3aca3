#pragma once

#include "capture/core/result.h"
#include "capture/recording/recordingfile.h"
#include "capture/recording/samplering.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace capture {

// Writes what arrives in a ring into a recording file, on a thread of its own that wakes
// every `interval` (10 ms unless told otherwise) and empties the ring.
//
// Threads: made and finished on the window thread. The writer's thread alone reads the
// ring, writes and closes the file; finish() waits for it under the mutex. Annotations
// come from the window thread, under the mutex, and the writer's thread hands them to the
// file after the samples it holds. A slow or
// failing file never holds up the ring's producer, whose samples then count as lost. When
// the file stops taking samples (a full disk) the writer's thread closes it at once, so
// that it is complete, and publishes the failure (release) for the window thread to show
// while recording goes on into nothing.
class RecordingWriter {
public:
    struct Summary {
        std::uint64_t samples = 0; // in the file
        std::uint64_t lost = 0;    // found the ring full, or came after a write failed
        std::string error;         // why writing or closing the file failed; "" if it did not
    };
    // A file that stopped taking samples, closed.
    struct Failure {
        std::string reason;        // in the library's or the system's words
        std::uint64_t samples = 0; // what the file holds
    };

    static constexpr std::chrono::milliseconds kInterval{10};

    // Starts the writer's thread; fails when the thread cannot be made.
    static Result<std::unique_ptr<RecordingWriter>>
    start(SampleRing& ring, std::unique_ptr<RecordingFile> file,
          std::chrono::milliseconds interval = kInterval);
    ~RecordingWriter(); // finishes, if finish() was not called
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Once the producer has stopped writing into the ring: writes what is left in it,
    // closes the file and ends the thread.
    Summary finish();

    // Window thread, while the writer runs: a mark for the file (an EDF+ file keeps it, a
    // sound file does not), handed to it within an interval, or as it closes.
    void annotate(Annotation annotation);

    // Window thread, while the writer runs: once writing the file has failed, why and what
    // the file holds; nullptr until then. Set once, never changed after.
    const Failure* failure() const
    {
        return failurePublished.load(std::memory_order_acquire) ? &failed : nullptr;
    }

private:
    RecordingWriter(SampleRing& ring, std::unique_ptr<RecordingFile> file,
                    std::chrono::milliseconds interval);
    void run() noexcept;
    void drain();
    void passAnnotations();
    void closeFile();

    SampleRing& ring;
    std::unique_ptr<RecordingFile> file;
    std::chrono::milliseconds interval;
    std::vector<std::int16_t> block; // the writer's
    Summary summary;                 // the writer's until it ends
    bool fileClosed = false;         // the writer's
    Failure failed;                  // the writer's until published, then read-only
    std::atomic<bool> failurePublished{false};

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;               // under mutex
    std::vector<Annotation> annotations; // under mutex: for the file
    std::vector<Annotation> annotating;  // the writer's
    std::thread thread;
    bool finished = false; // window thread
};

} // namespace capture
