#pragma once

#include "capture/recordingfile.h"
#include "capture/recordingwriter.h"
#include "capture/samplering.h"
#include "capture/source.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace capture {

struct RecordingSettings {
    std::string path;     // the first file's name; the next ones are numbered (numberedPath)
    std::string software; // the program and its version, for the files' metadata
    std::string comment;  // for the files' comment, after the start time
    // About 6 s of samples: the writer may fall that far behind before samples are lost.
    std::size_t ringSamples = std::size_t(1) << 18;
    // Told one line for each file when it is finished (its name, length and any loss or
    // failure); nullptr for nothing.
    std::FILE* report = stderr;
    // For tests: runs on the writer's thread before each time it empties the ring.
    std::function<void()> beforeWrite;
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

    explicit Recording(RecordingSettings settings);

    const RecordingSettings& settings() const { return config; }
    // Every file finished so far, oldest first.
    const std::vector<File>& files() const { return done; }

private:
    friend class RecordingSource;
    // Creates the next file; nullptr with *error for the user when it cannot.
    std::unique_ptr<RecordingFile> createNext(std::string* path, std::string* error);
    // A file in which nothing was recorded because its start failed: removed, and its
    // number given to the next one.
    void discard(const std::string& path);
    void finished(File file);

    RecordingSettings config;
    int next = 1; // the number the next file tries first
    std::vector<File> done;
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

    OpenResult open(SampleSink& sink) override;
    // Creates the file, then starts the inner source. False when either fails: why, in
    // startError().
    bool start() override;
    std::string startError() const override;
    std::string fault() override { return inner->fault(); }
    // Stops the inner source, then finishes the file.
    void stop() override;
    void close() override;

    // A factory whose sources record the sources that `inner` makes (empty: PortAudio's
    // default input) into `recording`.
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
    std::string lastStartError;
    bool isOpen = false;
    // After the tap, so that it goes first: it may deliver into the tap until closed.
    std::unique_ptr<Source> inner;
};

} // namespace capture
