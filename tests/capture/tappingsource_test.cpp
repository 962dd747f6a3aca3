#include "capture/core/tappingsource.h"
#include "scriptedsource.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace capture;

// What the device, the tap and the inner source did, in order.
using Log = std::vector<std::string>;

// The device the tapping source is opened on: it counts what it receives.
class CountingSink final : public SampleSink {
public:
    void deliver(const std::int16_t*, std::size_t count) noexcept override { received += count; }
    std::size_t received = 0;
};

// A tap that logs its open, each block with what the device had received by then, and its
// end.
class LoggingTap {
public:
    LoggingTap(std::shared_ptr<Log> log, const CountingSink* device)
        : log(std::move(log)), device(device)
    {
    }
    LoggingTap(LoggingTap&& other) noexcept = default;
    ~LoggingTap()
    {
        if (log)
            log->push_back("tap gone");
    }

    void open() { log->push_back("open"); }
    void take(const std::int16_t* samples, std::size_t count) noexcept
    {
        log->push_back("take " + std::to_string(samples[0]) + " x" + std::to_string(count) +
                       ", device has " + std::to_string(device->received));
    }

private:
    std::shared_ptr<Log> log;
    const CountingSink* device;
};

// A scripted source that logs its end.
class LoggedSource final : public ScriptedSource {
public:
    LoggedSource(std::shared_ptr<Script> script, std::shared_ptr<Log> log)
        : ScriptedSource(std::move(script)), log(std::move(log))
    {
    }
    ~LoggedSource() override { log->push_back("inner gone"); }

private:
    std::shared_ptr<Log> log;
};

using Tapping = TappingSource<LoggingTap>;

} // namespace

// Each block reaches the device before the tap, unchanged; each open starts the tap afresh
// before the inner source can deliver; the inner source goes before the tap it delivers
// into.
TEST(TappingSource, HandsEachBlockOnFirstAndOpensTheTapBeforeTheInnerSource)
{
    auto script = std::make_shared<ScriptedSource::Script>();
    auto log = std::make_shared<Log>();
    CountingSink device;
    {
        Tapping source(std::make_unique<LoggedSource>(script, log), LoggingTap(log, &device));
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(source.open(device));
            EXPECT_EQ(script->opens, run + 1);
            ASSERT_TRUE(source.start());
            const std::vector<std::int16_t> block(5, std::int16_t(7 + run));
            script->push(block);
            script->push(std::vector<std::int16_t>(3, 1));
            source.stop();
            source.close();
        }
        EXPECT_EQ(script->closes, 2);
        EXPECT_EQ(device.received, 16u);
        log->push_back("---");
    }
    const Log expected = {
        "open",
        "take 7 x5, device has 5",
        "take 1 x3, device has 8",
        "open",
        "take 8 x5, device has 13",
        "take 1 x3, device has 16",
        "---",
        "inner gone",
        "tap gone",
    };
    EXPECT_EQ(*log, expected);
}

// What the inner source says is what the tapping source says: a failed open or start, its
// health and its stop's result.
TEST(TappingSource, PassesTheInnerSourcesResultsOn)
{
    auto script = std::make_shared<ScriptedSource::Script>();
    auto log = std::make_shared<Log>();
    CountingSink device;
    Tapping source(std::make_unique<ScriptedSource>(script), LoggingTap(log, &device));
    script->openResult = Error{ErrorCode::Busy, "in use"};
    const Status open = source.open(device);
    ASSERT_FALSE(open);
    EXPECT_EQ(open.error().reason, "in use");

    script->openResult = {};
    script->startResult = Error{ErrorCode::NoDevice, "gone"};
    ASSERT_TRUE(source.open(device));
    EXPECT_EQ(source.start().error().code, ErrorCode::NoDevice);

    script->startResult = {};
    ASSERT_TRUE(source.start());
    script->health = Error{ErrorCode::Ended, "the end"};
    EXPECT_EQ(source.health().error().code, ErrorCode::Ended);
    script->stopResult = Error{ErrorCode::Failed, "stuck"};
    source.stop();
    EXPECT_EQ(source.stopResult().error().reason, "stuck");
    EXPECT_FALSE(script->started);
}

// The factory makes none without an inner source to tap, and otherwise a source with a tap
// of its own made of copies of its arguments, for every source it makes.
TEST(TappingSource, FactoryMakesATapForEachSourceOfTheInnerFactory)
{
    auto log = std::make_shared<Log>();
    CountingSink device;
    EXPECT_EQ(Tapping::factory(nullptr, log, &device)(), nullptr);
    EXPECT_EQ(Tapping::factory([]() -> std::unique_ptr<Source> { return nullptr; }, log, &device)(),
              nullptr);

    auto script = std::make_shared<ScriptedSource::Script>();
    const SourceFactory factory = Tapping::factory(ScriptedSource::factory(script), log, &device);
    for (int n = 0; n < 2; ++n) {
        const std::unique_ptr<Source> source = factory();
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->open(device));
        ASSERT_TRUE(source->start());
        script->push(std::vector<std::int16_t>(2, std::int16_t(n)));
        source->close();
    }
    const Log expected = {
        "open", "take 0 x2, device has 2", "tap gone",
        "open", "take 1 x2, device has 4", "tap gone",
    };
    EXPECT_EQ(*log, expected);
}
