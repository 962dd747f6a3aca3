#include "capture/sources/steppedsource.h"

#include <algorithm>

namespace capture {

namespace {

constexpr std::size_t kBlock = 4096; // samples read at a time

} // namespace

SteppedSource::Feed::Feed(ReaderOpener opener) : opener(std::move(opener)), block(kBlock) {}

bool SteppedSource::Feed::openReader()
{
    if (!tried) {
        tried = true;
        auto opened = opener();
        if (opened)
            reader = std::move(opened).value();
        else
            failure = opened.error();
        if (!reader)
            atEnd = true;
    }
    return reader != nullptr;
}

bool SteppedSource::Feed::advanceTo(std::uint64_t producedSamples)
{
    if (producedSamples <= count)
        return true;
    if (atEnd || !openReader())
        return false;
    while (count < producedSamples) {
        const auto n = std::size_t(std::min<std::uint64_t>(producedSamples - count, kBlock));
        const std::size_t got = reader->read(block.data(), n);
        if (got > 0 && sink && started)
            sink->deliver(block.data(), got);
        count += got;
        if (got < n) {
            atEnd = true;
            return false;
        }
    }
    return true;
}

SteppedSource::SteppedSource(std::shared_ptr<Feed> feed) : feed(std::move(feed)) {}

SteppedSource::~SteppedSource()
{
    if (isOpen)
        close();
}

Status SteppedSource::open(SampleSink& sink)
{
    if (feed->sink)
        return Error{ErrorCode::Busy, "The input is already being recorded by another device."};
    if (!feed->openReader())
        return feed->failure;
    feed->sink = &sink;
    isOpen = true;
    return {};
}

Status SteppedSource::start()
{
    if (!isOpen)
        return Error{ErrorCode::Failed, "The input is not open."};
    feed->started = true;
    return {};
}

void SteppedSource::stop()
{
    if (isOpen)
        feed->started = false;
}

void SteppedSource::close()
{
    if (!isOpen)
        return;
    feed->started = false;
    feed->sink = nullptr;
    isOpen = false;
}

SourceFactory SteppedSource::factory(std::shared_ptr<Feed> feed)
{
    return [feed = std::move(feed)] { return std::make_unique<SteppedSource>(feed); };
}

} // namespace capture
