#include "monitor/rhythmfeed.h"

#include <gtest/gtest.h>

namespace {

using monitor::MonitorEvent;

MonitorEvent beat(QString rate, std::optional<double> signalMs = std::nullopt,
                  bool rateMeasured = true)
{
    MonitorEvent e;
    e.kind = MonitorEvent::Kind::Beat;
    e.heartRate = std::move(rate);
    e.signalMs = signalMs;
    e.rateMeasured = rateMeasured;
    return e;
}

MonitorEvent kind(MonitorEvent::Kind k)
{
    MonitorEvent e;
    e.kind = k;
    return e;
}

// The classic detector: the interval is the one its rate implies; a rate box holding text
// gives a beat without either. A no-beat warning is an event; a sweep nothing.
TEST(RhythmFeed, ClassicBeatsTakeTheirIntervalFromTheRate)
{
    monitor::RhythmFeed feed;
    feed.record(kind(MonitorEvent::Kind::Started), 1000); // times count from here
    feed.record(beat("Text3"), 1850);
    feed.record(beat("75"), 2650);
    feed.record(kind(MonitorEvent::Kind::Sweep), 7000);
    feed.record(kind(MonitorEvent::Kind::NoBeat), 5650);
    ASSERT_EQ(feed.history.size(), 2u);
    EXPECT_FALSE(feed.history[0].intervalMs);
    EXPECT_FALSE(feed.history[0].rate);
    EXPECT_DOUBLE_EQ(feed.history[1].timeMs, 1650);
    EXPECT_DOUBLE_EQ(*feed.history[1].intervalMs, 800);
    ASSERT_EQ(feed.events.events().size(), 1u);
    EXPECT_EQ(feed.events.events()[0].kind, rhythm::RhythmEvent::Kind::NoBeat);
}

// The QRS detector: times and intervals are its R peaks'; a new Start begins anew.
TEST(RhythmFeed, QrsBeatsTakeTheirTimesFromTheirPeaks)
{
    monitor::RhythmFeed feed;
    feed.record(kind(MonitorEvent::Kind::Started), 0);
    feed.record(beat("Text3", 1342.5), 1650);
    feed.record(beat("101.3", 1934.7), 2250);
    feed.record(beat("92.8", 4281.1), 4600); // 2.35 s after the last: a pause
    ASSERT_EQ(feed.history.size(), 3u);
    EXPECT_DOUBLE_EQ(feed.history[0].timeMs, 1342.5);
    EXPECT_NEAR(*feed.history[1].intervalMs, 592.2, 1e-9);
    EXPECT_DOUBLE_EQ(*feed.history[1].rate, 101.3);
    ASSERT_EQ(feed.events.events().size(), 1u);
    EXPECT_EQ(feed.events.events()[0].kind, rhythm::RhythmEvent::Kind::Pause);

    feed.record(kind(MonitorEvent::Kind::Started), 10000);
    EXPECT_TRUE(feed.history.empty());
    EXPECT_DOUBLE_EQ(feed.sinceStart(10800), 800);
    feed.record(beat("70", 500), 10800);
    EXPECT_FALSE(feed.history[0].intervalMs); // none across the two recordings
}

// Without events (a run that reads only the totals) the history is the one kept with them,
// and neither a pause nor a no-beat warning is listed.
TEST(RhythmFeed, WithoutEventsTheHistoryIsTheSame)
{
    monitor::RhythmFeed with, without;
    without.keepEvents = false;
    for (monitor::RhythmFeed* feed : {&with, &without}) {
        feed->record(kind(MonitorEvent::Kind::Started), 0);
        feed->record(beat("Text3", 1342.5), 1650);
        feed->record(beat("101.3", 1934.7), 2250);
        feed->record(kind(MonitorEvent::Kind::NoBeat), 4000);
        feed->record(beat("92.8", 4281.1), 4600); // a pause
    }
    EXPECT_EQ(with.events.events().size(), 1u);
    EXPECT_TRUE(without.events.events().empty());
    ASSERT_EQ(without.history.size(), with.history.size());
    for (std::size_t i = 0; i < with.history.size(); ++i) {
        EXPECT_EQ(without.history[i].timeMs, with.history[i].timeMs);
        EXPECT_EQ(without.history[i].intervalMs, with.history[i].intervalMs);
        EXPECT_EQ(without.history[i].rate, with.history[i].rate);
    }
}

// A run's first beat, with either detector, has neither rate nor interval, whatever its
// box shows (the classic one measured from column 0, the QRS one the last run's rate): no
// figure, trend point or event of a new run comes from the run before.
TEST(RhythmFeed, ARunsFirstBeatHasNoRate)
{
    for (const std::optional<double> peak : {std::optional<double>(), std::optional(900.0)}) {
        SCOPED_TRACE(peak ? "qrs" : "classic");
        monitor::RhythmFeed feed;
        feed.record(kind(MonitorEvent::Kind::Started), 0);
        feed.record(beat("80", peak ? std::optional(100.0) : std::nullopt, false), 100);
        feed.record(beat("80", peak ? std::optional(850.0) : std::nullopt), 850);
        feed.record(kind(MonitorEvent::Kind::Stopped), 1000);
        feed.record(kind(MonitorEvent::Kind::Started), 5000);
        feed.record(beat("11.9", peak, false), 5900); // "Yawn" in the box
        ASSERT_EQ(feed.history.size(), 1u);
        EXPECT_FALSE(feed.history[0].rate);
        EXPECT_FALSE(feed.history[0].intervalMs);
        EXPECT_TRUE(feed.events.events().empty());
    }
}

// Stopped, the time from the start stands still; the next Start counts anew.
TEST(RhythmFeed, TimeStandsStillFromTheStop)
{
    monitor::RhythmFeed feed;
    feed.record(kind(MonitorEvent::Kind::Started), 1000);
    EXPECT_DOUBLE_EQ(feed.sinceStart(3000), 2000);
    feed.record(kind(MonitorEvent::Kind::Stopped), 4500);
    EXPECT_DOUBLE_EQ(feed.sinceStart(4600), 3500);
    EXPECT_DOUBLE_EQ(feed.sinceStart(80000), 3500);
    feed.record(kind(MonitorEvent::Kind::Started), 90000);
    EXPECT_DOUBLE_EQ(feed.sinceStart(90250), 250);
}

} // namespace
