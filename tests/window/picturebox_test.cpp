/*
 * Checks a picture box widget that draws lines and boxes into a QImage canvas and shows it inside
 * a border. Most tests draw through line(), turn the canvas into rows of letters with art() and
 * compare them with a picture typed into the test. Outer sizes are given in twips, 15 to a pixel,
 * while line() takes canvas pixels with y counted from the scale top. Setting the back colour
 * wipes the canvas, and the tables of cases use that to start each drawing afresh.
 */
#include "window/picturebox.h"

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

using window::Colour;
using window::kLineColoured;
using window::kLineFilledBox;
using window::kLineSegment;
using window::PictureBox;

// Red is in the lowest byte and blue in the third, the reverse of QRgb, where 0x00FF0000 is red.
constexpr Colour kWhite = 0x00FFFFFF; // back
constexpr Colour kBlack = 0x00000000; // fore
constexpr Colour kRed = 0x000000FF;   // the colour argument
constexpr Colour kBlue = 0x00FF0000;  // fill

constexpr const char* kEmpty = "..........\n"
                               "..........\n"
                               "..........\n"
                               "..........\n"
                               "..........\n"
                               "..........\n"
                               "..........\n"
                               "..........\n";

// A picture box with a 10 x 8 pixel inner area (outer 14 x 12) on a form, white on which
// the ForeColor is black, the colour argument red and the fill colour blue.
class SmallBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.setInnerSize(3000, 3000);
        pic = new PictureBox(&form, {15, 15, 14 * 15, 12 * 15});
        pic->setBackColor(kWhite);
        pic->setForeColor(kBlack);
        pic->setFillColor(kBlue);
        ASSERT_EQ(pic->image().size(), QSize(10, 8));
    }

    // QColor::rgb() is opaque, and so are the pixels read from a Format_RGB32 image, so the two
    // can be compared as they are.
    QRgb rgb(Colour colour) const { return window::toQColor(colour, pic->palette()).rgb(); }

    // The canvas, a row a line: '.' back, 'F' ForeColor, 'R' the colour argument, 'B' fill,
    // '?' anything else.
    std::string art() const
    {
        const QImage& image = pic->image();
        std::string rows = "\n";
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // The letters stand for fixed colours, not for the current settings of the box:
                // with a blue back colour a blank canvas reads as 'B'.
                rows += p == rgb(kWhite)   ? '.'
                        : p == rgb(kBlack) ? 'F'
                        : p == rgb(kRed)   ? 'R'
                        : p == rgb(kBlue)  ? 'B'
                                           : '?';
            }
            rows += '\n';
        }
        return rows;
    }

    static std::string picture(const char* rows) { return std::string("\n") + rows; }

    window::Form form;
    PictureBox* pic = nullptr; // owned by the form
};

TEST(PictureBoxScale, InnerSizeIsTheOuterSizeLessTheBorder)
{
    window::Form form;
    // Declared after the form, so it is destroyed first and leaves its parent; otherwise the form
    // would delete an object on the stack. 7935 x 3975 twips are 529 x 265 pixels, and the border
    // takes 4 from each.
    PictureBox pic(&form, {240, 960, 7935, 3975});
    EXPECT_EQ(pic.size(), QSize(529, 265));
    EXPECT_EQ(pic.scaleWidth(), 525);
    EXPECT_EQ(pic.scaleHeight(), 261);
    EXPECT_EQ(pic.image().size(), QSize(525, 261));
    EXPECT_EQ(pic.image().format(), QImage::Format_RGB32);
    EXPECT_EQ(pic.widthTwips(), 7935);
    EXPECT_EQ(pic.heightTwips(), 3975);

    // Fractions of a pixel round to the nearest: 7942 / 15 goes down to 529, 3983 / 15 up to 266.
    pic.setWidthTwips(7935 + 7);  // 529.47 pixels
    pic.setHeightTwips(3975 + 8); // 265.53 pixels
    EXPECT_EQ(pic.size(), QSize(529, 266));
    EXPECT_EQ(pic.image().size(), QSize(525, 262));

    pic.setHeightTwips(45); // 3 pixels: less than the two borders
    EXPECT_EQ(pic.scaleHeight(), 0);
    EXPECT_EQ(pic.scaleWidth(), 525);
    pic.line(kLineSegment, 0, 0, 10, 10, 0); // nothing to draw on, nothing to break
    pic.line(kLineFilledBox, 0, 0, 10, 10, 0);
}

// One pixel is lit per step along the longer axis, and the other coordinate goes to the nearest
// pixel. In the shallow case the row is x / 3, so column 1 (0.33) stays on row 0 and column 2
// (0.67) moves to row 1. Each segment is drawn from both ends and must light the same pixels.
TEST_F(SmallBox, SegmentsLightOnePixelPerStepWithBothEnds)
{
    // These two probe the arithmetic: the span from -kHuge to kHuge overflows a float, and neither
    // value fits an int. An infinite end draws nothing, while a huge finite one is clipped to the
    // canvas.
    constexpr float kHuge = std::numeric_limits<float>::max();
    constexpr float kInfinite = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float x1, y1, x2, y2;
        float top;
        const char* want;
    } cases[] = {
        {"shallow", 0, 0, 6, 2, 0,
         "FF........\n"
         "..FFF.....\n"
         ".....FF...\n"
         "..........\n"
         "..........\n"
         "..........\n"
         "..........\n"
         "..........\n"},
        {"steep", 1, 0, 2, 7, 0,
         ".F........\n"
         ".F........\n"
         ".F........\n"
         ".F........\n"
         "..F.......\n"
         "..F.......\n"
         "..F.......\n"
         "..F.......\n"},
        {"point, fractions", 3.7f, 2.2f, 3.2f, 2.9f, 0,
         "..........\n"
         "..........\n"
         "...F......\n"
         "..........\n"
         "..........\n"
         "..........\n"
         "..........\n"
         "..........\n"},
        // y - scaleTop: -4 lands on row 0, 2.99 on row floor(6.99) = 6.
        {"vertical origin", 9, -4, 9, 2.99f, -4,
         ".........F\n"
         ".........F\n"
         ".........F\n"
         ".........F\n"
         ".........F\n"
         ".........F\n"
         ".........F\n"
         "..........\n"},
        {"clipped", -5, -5, 20, 20, 0,
         "F.........\n"
         ".F........\n"
         "..F.......\n"
         "...F......\n"
         "....F.....\n"
         ".....F....\n"
         "......F...\n"
         ".......F..\n"},
        {"far", -1e9f, -1e9f, 1e9f, 1e9f, 0,
         "F.........\n"
         ".F........\n"
         "..F.......\n"
         "...F......\n"
         "....F.....\n"
         ".....F....\n"
         "......F...\n"
         ".......F..\n"},
        {"largest float", 0, 7, kHuge, 7, 0,
         "..........\n"
         "..........\n"
         "..........\n"
         "..........\n"
         "..........\n"
         "..........\n"
         "..........\n"
         "FFFFFFFFFF\n"},
        {"far above", -kHuge, -kHuge, kHuge, -kHuge / 2, 0, kEmpty},
        {"outside", -1e9f, 3, -5, 3, 0, kEmpty},
        {"infinite", 0, 0, kInfinite, 0, 0, kEmpty},
    };
    for (const auto& c : cases) {
        for (const bool reversed : {false, true}) {
            pic->setBackColor(kWhite);
            // The scale top stays set from case to case, so each one has to give its own.
            pic->setScaleTop(c.top);
            if (reversed)
                pic->line(kLineSegment, c.x2, c.y2, c.x1, c.y1, kRed);
            else
                pic->line(kLineSegment, c.x1, c.y1, c.x2, c.y2, kRed);
            EXPECT_EQ(art(), picture(c.want)) << c.name << (reversed ? ", reversed" : "");
        }
    }
}

// Of the two flags for straight lines, kLineSegment ignores the colour argument and draws in the
// ForeColor. kLineFilledBox takes the argument too, for its outline, as the next test shows.
TEST_F(SmallBox, OnlyFlagSixUsesTheColourArgument)
{
    pic->line(kLineSegment, 0, 0, 9, 0, kRed);
    pic->line(kLineColoured, 0, 1, 9, 1, kRed);
    EXPECT_EQ(art(), picture("FFFFFFFFFF\n"
                             "RRRRRRRRRR\n"
                             "..........\n"
                             "..........\n"
                             "..........\n"
                             "..........\n"
                             "..........\n"
                             "..........\n"));
}

// Both corners belong to the box, so 1,1 to 5,4 covers five columns and four rows. Fill style 0
// paints the inside in the fill colour; with style 1 the back colour shows there. A box far larger
// than the canvas leaves only fill in sight, and one from x = 3 to 3.5 is all outline, since both
// ends floor to column 3.
TEST_F(SmallBox, BoxesAreOutlinedInTheColourAndFilledWhenSolid)
{
    const struct {
        const char* name;
        int fillStyle;
        float x1, y1, x2, y2;
        const char* want;
    } cases[] = {
        {"solid", 0, 1, 1, 5, 4,
         "..........\n"
         ".RRRRR....\n"
         ".RBBBR....\n"
         ".RBBBR....\n"
         ".RRRRR....\n"
         "..........\n"
         "..........\n"
         "..........\n"},
        {"transparent", 1, 1, 1, 5, 4,
         "..........\n"
         ".RRRRR....\n"
         ".R...R....\n"
         ".R...R....\n"
         ".RRRRR....\n"
         "..........\n"
         "..........\n"
         "..........\n"},
        // What lies off the canvas is cut off, outline included.
        {"clipped", 0, 7, 2, 30, 30,
         "..........\n"
         "..........\n"
         ".......RRR\n"
         ".......RBB\n"
         ".......RBB\n"
         ".......RBB\n"
         ".......RBB\n"
         ".......RBB\n"},
        {"everything", 0, -1e9f, -1e9f, 1e9f, 1e9f,
         "BBBBBBBBBB\n"
         "BBBBBBBBBB\n"
         "BBBBBBBBBB\n"
         "BBBBBBBBBB\n"
         "BBBBBBBBBB\n"
         "BBBBBBBBBB\n"
         "BBBBBBBBBB\n"
         "BBBBBBBBBB\n"},
        {"one column", 0, 3, 0, 3.5f, 7,
         "...R......\n"
         "...R......\n"
         "...R......\n"
         "...R......\n"
         "...R......\n"
         "...R......\n"
         "...R......\n"
         "...R......\n"},
        {"outside", 0, -50, 2, -1, 6, kEmpty},
    };
    for (const auto& c : cases) {
        pic->setFillStyle(c.fillStyle);
        // Any two opposite corners, in any order, make the same box.
        const float corners[][4] = {
            {c.x1, c.y1, c.x2, c.y2}, {c.x2, c.y2, c.x1, c.y1}, {c.x1, c.y2, c.x2, c.y1}};
        for (const auto& at : corners) {
            pic->setBackColor(kWhite);
            pic->line(kLineFilledBox, at[0], at[1], at[2], at[3], kRed);
            EXPECT_EQ(art(), picture(c.want)) << c.name;
        }
    }
}

// The erase box of the sweep: every row of columns a+1..b, with the centre line at 0. Its
// lower corner, at y = 130.5, lands on row 261, just below the canvas: no outline there.
TEST(PictureBoxSweep, EraseBoxCoversEveryRowOfItsColumns)
{
    window::Form form;
    PictureBox pic(&form, {240, 960, 7935, 3975});
    pic.setBackColor(0x00FFFFFF);
    // scaleHeight() is 261 here, and the half must keep its fraction: with the top at -130.5, y =
    // -130.5 falls on row 0 and y = 130.5 on row 261, one past the last row.
    pic.setScaleTop(-pic.scaleHeight() / 2); // -130.5
    pic.setFillColor(0x00FF0000);
    pic.setFillStyle(0);
    const int a = 99;
    const int b = 105;
    pic.line(kLineFilledBox, float(a + 1), -pic.scaleTop(), float(b), pic.scaleTop(), 0x000000FF);

    // Written out instead of going through toQColor(), so the byte order of the colours is tested
    // here too: 0x000000FF has to come out as red.
    const QRgb back = qRgb(255, 255, 255);
    const QRgb outline = qRgb(255, 0, 0);
    const QRgb fill = qRgb(0, 0, 255);
    for (int y = 0; y < 261; ++y) {
        ASSERT_EQ(pic.image().pixel(a, y), back) << y;
        ASSERT_EQ(pic.image().pixel(b + 1, y), back) << y;
        for (int x = a + 1; x <= b; ++x) {
            // Row 260 is plain fill between the side edges, because the lower outline fell on row
            // 261.
            const bool edge = x == a + 1 || x == b || y == 0;
            ASSERT_EQ(pic.image().pixel(x, y), edge ? outline : fill) << x << ',' << y;
        }
    }
}

TEST_F(SmallBox, DrawingSurvivesRepaintsAndResizes)
{
    pic->line(kLineSegment, 0, 0, 7, 7, 0);
    // Drawn second, so it covers the black pixel at 7,7 where the lines meet: row 7 is red
    // throughout.
    pic->line(kLineColoured, 0, 7, 9, 7, kRed);
    const std::string drawn = art();

    // The widget shows the canvas inside its 2-pixel border, and repainting keeps it.
    form.show();
    // repaint() does nothing on a hidden widget, so the window has to be on screen first. The
    // second pass below would show a paint that changes the canvas.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (int pass = 0; pass < 2; ++pass) {
        pic->repaint();
        // QImage equality needs equal formats, hence the conversion. contentsRect() leaves out the
        // border, and the sizes agree only when one widget pixel is one grabbed pixel.
        const QImage shown = pic->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown.copy(pic->contentsRect()), pic->image()) << pass;
    }
    EXPECT_EQ(art(), drawn);

    // Growing keeps the pixels top-left and fills the new area with the back colour.
    pic->setWidthTwips(16 * 15);
    // 16 x 13 pixels outside are 12 x 9 inside. Events are processed before the canvas is read, so
    // that whatever the resize queued has run.
    pic->setHeightTwips(13 * 15);
    QCoreApplication::processEvents();
    EXPECT_EQ(art(), picture("F...........\n"
                             ".F..........\n"
                             "..F.........\n"
                             "...F........\n"
                             "....F.......\n"
                             ".....F......\n"
                             "......F.....\n"
                             "RRRRRRRRRR..\n"
                             "............\n"));

    pic->resize(9, 8); // resized from outside, not through the twips setters
    QCoreApplication::processEvents();
    // 9 x 8 less the border is 5 x 4. Shrinking cuts from the right and the bottom, so the red row
    // is gone.
    EXPECT_EQ(art(), picture("F....\n"
                             ".F...\n"
                             "..F..\n"
                             "...F.\n"));
}

// The whole drawing goes, not just the pixels that had the old back colour: no red may remain. The
// tables of cases above rely on this when they wipe the canvas.
TEST_F(SmallBox, SetBackColorClearsTheCanvas)
{
    pic->line(kLineColoured, 0, 0, 9, 7, kRed);
    pic->setBackColor(kBlue);
    EXPECT_EQ(pic->backColor(), kBlue);
    std::string blue = kEmpty;
    std::replace(blue.begin(), blue.end(), '.', 'B');
    EXPECT_EQ(art(), picture(blue.c_str()));
}

} // namespace
