#pragma once

#include "capture/core/samplereader.h"
#include "capture/core/source.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace capture {

// Plays a reader into the wave-input service on demand, for a run on a simulated clock:
// the runner keeps the Feed and advances it; the sources made by factory(feed) connect it
// to the device that waveInOpen opens. Everything runs on the caller's thread (the
// window's): deliver() is called from within advanceTo().
class SteppedSource final : public Source {
public:
    // The input and how far it has played. It plays on across the opens and closes of the
    // device, as a signal at the recording input does: samples produced while no source on
    // it is started are dropped, as the service drops those that come while no buffer is
    // queued. At most one source on a feed is open at a time.
    class Feed {
    public:
        explicit Feed(ReaderOpener opener);

        // Reads every sample up to producedSamples (counted from the feed's first one) and
        // hands them to the device if a source on this feed is started. False when the
        // input ended, or could not be opened, before that count.
        bool advanceTo(std::uint64_t producedSamples);
        // The samples the input has produced so far; once it has ended, all it had.
        std::uint64_t produced() const { return count; }
        bool ended() const { return atEnd; }
        // Why the input could not be opened; ok when it could or has not been tried.
        const Status& openFailure() const { return failure; }
        // Once ended: why the input could not be read to its end (a damaged file); ok at
        // its true end.
        Status endStatus() const { return reader ? reader->endStatus() : Status(); }

    private:
        friend class SteppedSource;
        bool openReader(); // once: opened on the first open or advance

        ReaderOpener opener;
        std::unique_ptr<SampleReader> reader;
        bool tried = false;
        Status failure;
        std::vector<std::int16_t> block;
        std::uint64_t count = 0;
        bool atEnd = false;
        SampleSink* sink = nullptr; // the open source's device
        bool started = false;
    };

    // The samples a recording has made by `ms` milliseconds: floor(ms x 44,100 / 1000).
    static constexpr std::uint64_t samplesByMs(std::uint64_t ms) { return ms * 441 / 10; }

    explicit SteppedSource(std::shared_ptr<Feed> feed);
    ~SteppedSource() override;
    SteppedSource(const SteppedSource&) = delete;
    SteppedSource& operator=(const SteppedSource&) = delete;

    // Opens the feed's input if it is not open yet: its failure is the open's. Another
    // source open on the same feed: ErrorCode::Busy.
    Status open(SampleSink& sink) override;
    Status start() override;
    void stop() override;
    void close() override;

    // A factory whose sources play this feed.
    static SourceFactory factory(std::shared_ptr<Feed> feed);

private:
    std::shared_ptr<Feed> feed;
    bool isOpen = false;
};

} // namespace capture
