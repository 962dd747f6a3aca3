#include "formfixture.h"
#include "monitor/heartrate.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QWidget>

using Form1Window = FormFixture;

TEST_F(Form1Window, OpensWithTheInitialSettings)
{
    monitor::Form1& f = *form;
    EXPECT_EQ(f.windowTitle(), "Form1");
    EXPECT_EQ(f.Command1.caption(), "Start Recording");
    EXPECT_EQ(f.Buffer.text(), "6");
    EXPECT_TRUE(f.Buffer.enabled());
    EXPECT_EQ(f.TriggerLevel.text(), ".5");
    EXPECT_FALSE(f.TriggerLevel.enabled());
    EXPECT_EQ(f.AutoTrigger.value(), 1);
    EXPECT_EQ(f.HeartRate.text(), "Text3");
    EXPECT_EQ(f.Text1.text(), "Text1");
    EXPECT_EQ(f.Comment.text(), "Text4");
    EXPECT_EQ(f.Timer1.interval(), 0);
    EXPECT_EQ(f.RateTimer.interval(), 0);
    EXPECT_TRUE(f.Timer1.enabled());
    EXPECT_TRUE(f.RateTimer.enabled());
    EXPECT_EQ(f.Picture1.fillColor(), f.backColor());
    EXPECT_EQ(f.Picture1.fillStyle(), 0);
    EXPECT_EQ(f.Picture1.backColor(), window::kActiveBorder);
    EXPECT_EQ(f.Picture1.foreColor(), window::kWindowText);
    EXPECT_EQ(f.state.sweepFrom, 0);
    EXPECT_EQ(f.state.hWaveIn, 0u);
    EXPECT_EQ(f.state.samples[monitor::kLastSample], 0);
}

TEST_F(Form1Window, TabOrderStartsAtTheButton)
{
    monitor::Form1& f = *form;
    const QWidget* expected[] = {
        f.Command1.widget(),     f.Buffer.widget(),    f.Text1.widget(),       &f.Picture1,
        f.TriggerLevel.widget(), f.HeartRate.widget(), f.AutoTrigger.widget(), f.Comment.widget()};
    // The focus chain also holds labels and the controls' inner widgets: keep only ours.
    std::vector<const QWidget*> chain;
    const QWidget* w = f.Command1.widget();
    do {
        if (std::find(std::begin(expected), std::end(expected), w) != std::end(expected))
            chain.push_back(w);
        w = w->nextInFocusChain();
    } while (w != f.Command1.widget() && chain.size() < 20);
    EXPECT_EQ(chain, std::vector<const QWidget*>(std::begin(expected), std::end(expected)));
    EXPECT_EQ(f.focusWidget(), f.Command1.widget());
}

TEST_F(Form1Window, GraphFollowsTheWindowWithItsOriginOnTheCentreLine)
{
    auto& pic = form->Picture1;
    // First display: 8520 x 5175 twips inside, so the graph is 8040 x 3975 twips outside.
    EXPECT_EQ(form->scaleWidth(), 8520);
    EXPECT_EQ(form->scaleHeight(), 5175);
    EXPECT_EQ(pic.widthTwips(), 8040);
    EXPECT_EQ(pic.heightTwips(), 3975);
    EXPECT_EQ(pic.scaleWidth(), 532);
    EXPECT_EQ(pic.scaleHeight(), 261);
    EXPECT_FLOAT_EQ(pic.scaleTop(), -130.5f);

    struct Case {
        double innerWidth, innerHeight; // twips
        double graphWidth, graphHeight; // twips, outer
    };
    const Case cases[] = {
        {9000, 6000, 8520, 4800},
        {480, 1200, 8520, 4800}, // too small on both axes: the graph keeps its size
        {495, 1215, 15, 15},     // just above both limits
        {8415, 5175, 7935, 3975},
    };
    for (const Case& c : cases) {
        form->setInnerSize(c.innerWidth, c.innerHeight);
        QCoreApplication::processEvents();
        EXPECT_EQ(pic.widthTwips(), c.graphWidth) << c.innerWidth;
        EXPECT_EQ(pic.heightTwips(), c.graphHeight) << c.innerHeight;
        EXPECT_FLOAT_EQ(pic.scaleTop(), -pic.scaleHeight() / 2) << c.innerHeight;
    }
}

TEST_F(Form1Window, FindYFollowsTheGraphsSizeAtEveryCall)
{
    useGraph525();
    auto& s = form->state;
    s.waveHdr.dwBufferLength = 529200;
    // Column 0 holds samples 0..504 and column 1 samples 504..1008: 504 counts in both.
    s.samples[504] = 32767;
    EXPECT_EQ(form->findY(0), 0); // 32767 / 505 = 64.9 -> 65 -> 65/65536*261 = 0.26
    s.samples[504] = 0;
    for (int i = 0; i <= 504; ++i)
        s.samples[std::size_t(i)] = 20000;
    EXPECT_EQ(form->findY(0), 80); // 20000 / 65536 * 261 = 79.6
    EXPECT_EQ(form->findY(1), 0);  // (20000 + 504 zeros) / 505 = 39.6 -> 40 -> 0.16
    EXPECT_EQ(s.peakY, 80);

    // A narrower graph changes slices and scale from the next call on.
    form->setInnerSize(300 * 15 + 4 * 15 + 480, 5175);
    QCoreApplication::processEvents();
    ASSERT_EQ(form->Picture1.scaleWidth(), 300);
    // Column 0 now covers samples 0..882: 505 at 20000, the rest 0.
    EXPECT_EQ(form->findY(0),
              std::int32_t(std::nearbyint(std::nearbyint(505 * 20000.0 / 883) / 65536 * 261)));
}

TEST_F(Form1Window, FindYPastTheLongestCaptureReadsTheSpareSample)
{
    useGraph525();
    auto& s = form->state;
    s.waveHdr.dwBufferLength = 1764000;
    s.samples[882000] = -32768;
    EXPECT_EQ(form->findY(525), -130); // the single sample 882000: -130.5 -> -130
    EXPECT_EQ(form->findY(600), 0);    // wholly past the buffer
    EXPECT_EQ(s.peakY, 0);             // negative values never raise the peak
}

TEST_F(Form1Window, FindYOnAGraphWithoutColumnsIsZero)
{
    form->state.waveHdr.dwBufferLength = 529200;
    form->state.samples.fill(10000);
    form->setInnerSize(495, 5175); // the graph shrinks to 15 twips: no inner pixels
    QCoreApplication::processEvents();
    ASSERT_EQ(form->Picture1.scaleWidth(), 0);
    EXPECT_EQ(form->findY(0), 0);
}

// Every comment the monitor shows reads whole in the two-line box at the window's default
// size: no word is cut off or hidden behind a scroll bar.
TEST_F(Form1Window, EveryCommentReadsWholeInItsBox)
{
    auto* box = qobject_cast<QPlainTextEdit*>(form->Comment.widget());
    ASSERT_NE(box, nullptr);
    std::vector<QString> comments;
    for (const double rate : {400.0, 200.0, 72.0, 30.0})
        comments.push_back(monitor::verdictFor(rate).comment);
    comments.push_back(monitor::kNoBeatComment);
    for (const QString& comment : comments) {
        SCOPED_TRACE(comment.toStdString());
        form->Comment.setText(comment);
        QCoreApplication::processEvents();
        EXPECT_FALSE(box->verticalScrollBar()->isVisible());
        QTextCursor end(box->document());
        end.movePosition(QTextCursor::End);
        EXPECT_LE(box->cursorRect(end).bottom(), box->viewport()->height());
        EXPECT_LE(box->document()->firstBlock().layout()->lineCount(), 2);
    }
    EXPECT_GE(box->font().pointSizeF(), 6);
}
