#pragma once

#include "capture/core/source.h"
#include "capture/recording/recordingfile.h"
#include "capture/recording/recordingwriter.h"
#include "capture/recording/samplering.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace capture {

struct RecordingSettings {
    std::string path;     // the first file's name; the next ones are numbered (numberedPath)
    std::string software; // the program and its version, for the files' metadata
    std::string comment;  // for the files' comment, after the start time
    // For an EDF+ file's fields: the input's name, the filters in EDF's notation
    // ("HP:0.5Hz N:50Hz"; "" for none).
    std::string input{};
    std::string prefilter{};
    // About 6 s of samples: the writer may fall that far behind before samples are lost.
    std::size_t ringSamples = std::size_t(1) << 18;
    // How often the writer empties the ring into the file.
    std::chrono::milliseconds writeInterval = RecordingWriter::kInterval;
};

// The recordings of one run: every start of a source on it begins a new file, the first
// under the name given, then the same name with -2, -3 ... before the extension, never
// over an existing file. Window thread only.
class Recording {
public:
    struct File {
        std::string path;
        RecordingWriter::Summary summary;
    };
    // Told of each file when it is finished, on the window thread.
    using Finished = std::function<void(const File& file)>;

    explicit Recording(RecordingSettings settings, Finished onFinished = {});

    const RecordingSettings& settings() const { return config; }
    // Every file finished so far, oldest first.
    const std::vector<File>& files() const { return done; }
    // Whether writing any file failed so far.
    bool anyFailed() const;

    // A file that writing failed on, each once, as soon as the writer's thread has given
    // up on it (its summary then holds what the file holds and why it failed; the lost
    // samples are still counting): for the window, which asks at each refresh and after a
    // stop. std::nullopt when there is none new.
    std::optional<File> takeFailure();

    // A mark for the file being written, at a time of its signal: an EDF+ file keeps it
    // (edffile.h), a sound file has no place for it. Dropped while no file is written.
    void annotate(Annotation annotation);

private:
    friend class RecordingSource;
    struct Created {
        std::string path;
        std::unique_ptr<RecordingFile> file;
    };
    // Creates the next file; the error is for the user.
    Result<Created> createNext();
    // A file in which nothing was recorded because its start failed: removed, and its
    // number given to the next one.
    void discard(const std::string& path);
    void started(const std::string& path, RecordingWriter* writer);
    void finished(File file);

    RecordingSettings config;
    Finished onFinished;
    int next = 1; // the number the next file tries first
    std::vector<File> done;
    // The file being written, and whether its failure was taken already.
    RecordingWriter* writing = nullptr;
    std::string writingPath;
    bool writingFailureTaken = false;
    std::vector<File> failuresToTake; // finished files whose failure was not taken, oldest first
};

// A source that records what the inner source delivers while it is started, on its way
// to the device: its tap hands each block on and a copy to a ring, which a RecordingWriter
// empties into the file. start() creates the file, stop() finishes it, so the file is
// complete whenever the source is not started.
//
// Threads: open, start, stop and close on the window thread. The tap runs on the thread
// the inner source delivers from; it only copies (into the ring, allocated with the
// source), and never blocks, allocates, locks or logs.
class RecordingSource final : public Source {
public:
    RecordingSource(std::unique_ptr<Source> inner, std::shared_ptr<Recording> recording);
    ~RecordingSource() override;
    RecordingSource(const RecordingSource&) = delete;
    RecordingSource& operator=(const RecordingSource&) = delete;

    Status open(SampleSink& sink) override;
    // Creates the file, then starts the inner source; fails when either fails.
    Status start() override;
    Status health() override { return inner->health(); }
    Status stopResult() override { return inner->stopResult(); }
    // Stops the inner source, then finishes the file.
    void stop() override;
    void close() override;

    // A factory whose sources record the sources that `inner` makes into `recording`; it
    // makes none when `inner` is empty or makes none.
    static SourceFactory factory(SourceFactory inner, std::shared_ptr<Recording> recording);

private:
    class Tap final : public SampleSink {
    public:
        explicit Tap(std::size_t ringSamples) : ring(ringSamples) {}
        void deliver(const std::int16_t* samples, std::size_t count) noexcept override;

        SampleSink* next = nullptr;
        SampleRing ring;
    };

    std::shared_ptr<Recording> recording;
    Tap tap;
    std::unique_ptr<RecordingWriter> writer; // while started
    std::string path;                        // of the file being written
    bool isOpen = false;
    // After the tap, so that it goes first: it may deliver into the tap until closed.
    std::unique_ptr<Source> inner;
};

} // namespace capture
