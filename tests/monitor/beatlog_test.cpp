#include "monitor/beatlog.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

using monitor::MonitorEvent;

namespace {

std::string contents(std::FILE* f)
{
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;)
        text += char(c);
    return text;
}

} // namespace

TEST(BeatLog, OneRowPerEventTimedFromTheStart)
{
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::int64_t now = 1000;
    monitor::BeatLog log(f, [&] { return now; });
    // Flushed at once: a reader sees the header before any event.
    EXPECT_EQ(contents(f), "time_ms,event,column,heart_rate,trigger_level,comment\n");
    std::fseek(f, 0, SEEK_END);

    log.record({MonitorEvent::Kind::Started, 0, "", "", ""});
    now = 1850;
    log.record({MonitorEvent::Kind::Beat, 73, "71.9", "", "Dum de dum de do"});
    now = 7050;
    log.record({MonitorEvent::Kind::Sweep, 0, "", "0.306513409961686", ""});
    now = 10850;
    log.record({MonitorEvent::Kind::NoBeat, 0, "0", "",
                "You appear to be dead. Perhaps you should call 911"});
    now = 20000;
    log.record({MonitorEvent::Kind::Started, 0, "", "", ""}); // a new recording
    now = 20100;
    log.record({MonitorEvent::Kind::Beat, 5, "Text3", "", "Text4"});
    EXPECT_EQ(contents(f), "time_ms,event,column,heart_rate,trigger_level,comment\n"
                           "850,beat,73,71.9,,Dum de dum de do\n"
                           "6050,sweep,,,0.306513409961686,\n"
                           "9850,no-beat,,0,,You appear to be dead. Perhaps you should call 911\n"
                           "100,beat,5,Text3,,Text4\n");
    EXPECT_FALSE(log.failed());
    std::fclose(f);
}

TEST(BeatLog, QuotesTextsAsCsvNeeds)
{
    const std::pair<QString, std::string> cases[] = {
        {"plain text", "plain text"},
        {"a, b", "\"a, b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {" padded ", "\" padded \""},
        {"", ""},
        {QString::fromUtf8("caf\u00e9"), "caf\u00e9"},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(monitor::csvField(text), field) << text.toStdString();
}
