#pragma once

#include "capture/core/result.h"
#include "capture/recording/recordingfile.h"
#include "capture/recording/samplering.h"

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
// ring and writes the file until finish(), which it waits for under the mutex; a slow or
// failing file never holds up the ring's producer, whose samples then count as lost.
class RecordingWriter {
public:
    struct Summary {
        std::uint64_t samples = 0; // in the file
        std::uint64_t lost = 0;    // found the ring full, or came after a write failed
        std::string error;         // why writing or closing the file failed; "" if it did not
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

private:
    RecordingWriter(SampleRing& ring, std::unique_ptr<RecordingFile> file,
                    std::chrono::milliseconds interval);
    void run() noexcept;
    void drain();

    SampleRing& ring;
    std::unique_ptr<RecordingFile> file;
    std::chrono::milliseconds interval;
    std::vector<std::int16_t> block; // the writer's
    Summary summary;                 // the writer's until it ends
    bool failed = false;             // the writer's

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false; // under mutex
    std::thread thread;
    bool finished = false; // window thread
};

} // namespace capture
