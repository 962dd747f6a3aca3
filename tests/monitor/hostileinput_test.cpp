#include "formfixture.h"
#include "monitor/graphtime.h"
#include "monitor/heartrate.h"

#include <QString>
#include <vector>

// Anything typed into any box, while idle and while recording: nothing crashes, and each
// box keeps the behaviour decided for texts that are not numbers.
namespace {

struct Hostile {
    const char* name;
    QString text;
    bool isNumber; // as the number texts read it: [-]digits[.digits], blanks around
};

// 100,000 UTF-16 units of mixed scripts, starting with digits that are not ASCII after an
// ASCII one: right-to-left and combining marks, emoji with joiners (surrogate pairs),
// controls, zero-width and bidirectional marks.
QString mixedUnicode()
{
    const QString pieces[] = {
        QStringLiteral("7\u0663\uFF15"),       // 7, Arabic-Indic 3, full-width 5
        QStringLiteral("e\u0301\u00E9\u00A0"), // combining acute, precomposed, no-break space
        QStringLiteral("\u03A9\u0416\u05D0\u0639\u202E"), // Greek, Cyrillic, Hebrew, Arabic, RLO
        QStringLiteral("\u0928\u093F\u0E01\u6F22\uD55C"), // Devanagari, Thai, Han, Hangul
        QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"),
        QStringLiteral("\u200B\uFEFF\u2028\t\n"), // zero width, BOM, line separator
        QString(QChar(0)) + QStringLiteral(".-,"),
    };
    QString text;
    for (std::size_t i = 0; text.size() < 100000; ++i)
        text += pieces[i % std::size(pieces)];
    return text;
}

const std::vector<Hostile>& hostileTexts()
{
    static const std::vector<Hostile> texts = {
        {"empty", "", false},
        {"blanks", "   ", false},
        {"letters", "abc", false},
        {"exponent", "1e308", false},
        {"400 digits", QString(400, QLatin1Char('9')), false},
        {"NaN", "NaN", false},
        {"minus zero", "-0", true},
        {"negative", "-7", true},
        {"comma decimal", "0,5", false},
        {"huge but a number", "1" + QString(300, QLatin1Char('0')), true},
        {"mixed Unicode", mixedUnicode(), false},
    };
    return texts;
}

constexpr window::Colour kPaleCyan = 0xFFFFC0; // the trigger line

} // namespace

// Pulses of 30 ms at 20000 every 0.8 s (75 per minute) from a scripted device, 50 ms a
// refresh. On the 525 x 261 graph a pulse's columns read 80, above the threshold of the
// level .5 (65).
class HostileInput : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        useGraph525();
        form->onEvent = [this](const monitor::MonitorEvent& e) {
            if (e.kind == monitor::MonitorEvent::Kind::Beat)
                ++beatEvents;
            if (e.kind == monitor::MonitorEvent::Kind::Sweep)
                ++sweeps;
        };
    }

    void start()
    {
        press();
        ASSERT_EQ(form->Command1.caption(), "Stop Recording");
    }
    void stop()
    {
        press();
        ASSERT_EQ(form->Command1.caption(), "Start Recording");
    }

    void record(int refreshes) { recordPulses(refreshes); }

    int cyanPixels() const
    {
        const QImage& image = form->Picture1.image();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == colour(kPaleCyan);
        return n;
    }

    int beatEvents = 0;
    int sweeps = 0;
};

// Not a number: nothing arms or fires, and the end of a sweep draws no trigger line. The
// level is typed with AutoSet off; sweeps of 1 s end every 20 refreshes.
TEST_F(HostileInput, TriggerLevelThatIsNotANumberNeitherFiresNorDrawsALine)
{
    form->AutoTrigger.setValue(0);
    form->AutoTrigger.click();
    form->Buffer.setText("1");
    start();
    record(45); // two sweeps: beats, and the line of .5 across the graph
    ASSERT_GT(beatEvents, 0);
    ASSERT_GT(cyanPixels(), 0);
    stop();

    for (const bool recording : {false, true}) {
        for (const Hostile& h : hostileTexts()) {
            SCOPED_TRACE(testing::Message() << h.name << (recording ? ", recording" : ", idle"));
            form->TriggerLevel.setText(".5");
            if (recording) {
                start();
                record(5);
                form->TriggerLevel.setText(h.text);
            } else {
                form->TriggerLevel.setText(h.text);
                start();
            }
            markGraph(); // no cyan left from before
            const int beatsBefore = beatEvents;
            const int sweepsBefore = sweeps;
            record(45);
            EXPECT_GE(sweeps - sweepsBefore, 2); // the refresh went on
            if (!h.isNumber) {
                EXPECT_EQ(beatEvents, beatsBefore);
                EXPECT_EQ(cyanPixels(), 0);
            }
            // Numbers at or below 0 and beyond the graph's top never arm (nothing lies
            // below them) or fire (nothing reaches them): at most the one beat of a
            // detector armed before the text came.
            EXPECT_LE(beatEvents - beatsBefore, 1);
            stop();
        }
    }
}

// The rate box overwritten with something else: a beat whose distance gives no rate keeps
// the comment and still beeps; a beat with a rate writes it over the text.
TEST_F(HostileInput, HeartRateThatIsNotANumberKeepsTheCommentAndStillBeeps)
{
    for (const bool recording : {false, true}) {
        for (const Hostile& h : hostileTexts()) {
            SCOPED_TRACE(testing::Message() << h.name << (recording ? ", recording" : ", idle"));
            if (recording) {
                start();
                record(40); // beats at 75
                ASSERT_EQ(form->HeartRate.text(), "75");
            }
            form->HeartRate.setText(h.text);
            form->Comment.setText("kept");
            const int beepsBefore = beeps;
            form->edge_trigger(form->state.lastBeatColumn); // distance 0: no rate
            if (h.isNumber) {
                const auto rate = window::textToNumber(h.text);
                ASSERT_TRUE(rate);
                const monitor::Verdict verdict = monitor::verdictFor(*rate);
                EXPECT_EQ(form->Comment.text(), verdict.comment);
                EXPECT_EQ(beeps - beepsBefore, verdict.beep ? 1 : 0);
            } else {
                EXPECT_EQ(beeps - beepsBefore, 1);
                EXPECT_EQ(form->HeartRate.text(), h.text.left(32767)); // a line box's limit
                EXPECT_EQ(form->Comment.text(), "kept");
            }
            if (recording) {
                record(20); // the next beat writes its rate again
                EXPECT_EQ(form->HeartRate.text(), "75");
                EXPECT_EQ(form->Comment.text(), "Dum de dum de do");
                stop();
            }
        }
    }
}

// The comment is only ever written: the next beat replaces it, or the watchdog does.
TEST_F(HostileInput, CommentIsReplacedByTheNextVerdict)
{
    for (const bool recording : {false, true}) {
        for (const Hostile& h : hostileTexts()) {
            SCOPED_TRACE(testing::Message() << h.name << (recording ? ", recording" : ", idle"));
            form->Comment.setText(h.text);
            if (!recording) {
                form->RateTimer.onTimer(); // the watchdog speaks while idle too
                EXPECT_EQ(form->Comment.text(), monitor::kNoBeatComment);
                continue;
            }
            start();
            const int beatsBefore = beatEvents;
            record(20);
            ASSERT_GT(beatEvents, beatsBefore);
            // The first beat after a start measures from the last one before it: whatever
            // its rate, the comment is that rate's.
            const auto rate = window::textToNumber(form->HeartRate.text());
            ASSERT_TRUE(rate);
            EXPECT_EQ(form->Comment.text(), monitor::verdictFor(*rate).comment);
            stop();
        }
    }
}

// The read-out is the refresh's own: whatever was typed, the next refresh shows the
// capture offset again and the sweep goes on from it.
TEST_F(HostileInput, ReadOutIsWrittenAgainByTheNextRefresh)
{
    for (const bool recording : {false, true}) {
        for (const Hostile& h : hostileTexts()) {
            SCOPED_TRACE(testing::Message() << h.name << (recording ? ", recording" : ", idle"));
            form->Text1.setText(h.text);
            if (!recording) {
                EXPECT_EQ(form->Text1.text(), h.text.left(32767));
                EXPECT_TRUE(messages.empty());
                continue;
            }
            start();
            record(3);
            form->Text1.setText(h.text);
            const std::int32_t cursor = form->state.sweepTo;
            record(1);
            const double length = form->state.waveHdr.dwBufferLength;
            bool isNumber = false;
            const int offset = form->Text1.text().toInt(&isNumber);
            ASSERT_TRUE(isNumber) << form->Text1.text().left(40).toStdString();
            EXPECT_LT(offset, length);
            EXPECT_EQ(form->state.sweepTo, std::int32_t(offset / length * 525));
            EXPECT_GT(form->state.sweepTo, cursor);
            stop();
        }
    }
}

// A graph time that is not a number from 1 to 20 gets the message and "6" when the box is
// left and when Start is pressed; while recording the box is greyed, and a text put there
// all the same gives no rate and no message.
TEST_F(HostileInput, GraphTimeOutsideOneToTwentyGetsTheMessageAndSix)
{
    for (const Hostile& h : hostileTexts()) {
        SCOPED_TRACE(h.name);
        messages.clear();
        form->Buffer.setText(h.text);
        form->Buffer.lostFocus();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, monitor::graphTimeMessage());
        EXPECT_EQ(messages[0].flags, 48);
        EXPECT_EQ(form->Buffer.text(), "6");

        // Pressed without leaving the box first: refused with the message, and the box
        // reads "6" again, so that the next Start records.
        messages.clear();
        form->Buffer.setText(h.text);
        press();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, monitor::graphTimeMessage());
        EXPECT_EQ(form->Command1.caption(), "Start Recording");
        EXPECT_EQ(script->sink, nullptr);
        EXPECT_EQ(form->Buffer.text(), "6");
        messages.clear();
        start();
        EXPECT_EQ(form->state.waveHdr.dwBufferLength, 529200u);
        EXPECT_FALSE(form->Buffer.enabled());

        record(40);
        ASSERT_EQ(form->HeartRate.text(), "75");
        form->HeartRate.setText("72.5");
        form->Buffer.setText(h.text);
        record(40);
        if (!h.isNumber || h.text.startsWith('-')) {
            EXPECT_EQ(form->HeartRate.text(), "72.5"); // no rate from this graph time
        }
        EXPECT_TRUE(messages.empty());
        stop();
        form->Buffer.setText("6");
    }
}
