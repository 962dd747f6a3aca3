#include "window/colours.h"

#include <gtest/gtest.h>

namespace {

using window::systemColour;
using window::toQColor;

TEST(Colours, ExplicitValuesAreBlueGreenRed)
{
    const QPalette palette;
    EXPECT_EQ(toQColor(0x000000FF, palette), QColor(255, 0, 0));
    EXPECT_EQ(toQColor(0x0000FF00, palette), QColor(0, 255, 0));
    EXPECT_EQ(toQColor(0x00FF0000, palette), QColor(0, 0, 255));
    EXPECT_EQ(toQColor(0x00123456, palette), QColor(0x56, 0x34, 0x12));
}

TEST(Colours, SystemColoursComeFromThePalette)
{
    // Every role its own colour, so that a mix-up shows.
    QPalette palette;
    const QPalette::ColorRole roles[] = {QPalette::WindowText, QPalette::Mid, QPalette::Button,
                                         QPalette::Base, QPalette::Highlight};
    int shade = 10;
    for (const auto role : roles) {
        palette.setColor(QPalette::Active, role, QColor(shade, 0, 0));
        palette.setColor(QPalette::Inactive, role, QColor(0, shade, 0));
        shade += 40;
    }
    // A window without the focus still resolves to the same pixels.
    palette.setCurrentColorGroup(QPalette::Inactive);

    const auto active = [&](QPalette::ColorRole role) {
        return palette.color(QPalette::Active, role);
    };
    EXPECT_EQ(toQColor(window::kWindowText, palette), active(QPalette::WindowText));
    // The active border is the 3-D face, as in the classic standard scheme, so that the
    // graph's erase boxes (outlined in it, filled with the face) leave no stripes.
    EXPECT_EQ(toQColor(window::kActiveBorder, palette), active(QPalette::Button));
    EXPECT_EQ(toQColor(systemColour(11), palette), active(QPalette::Mid)); // inactive border
    EXPECT_EQ(toQColor(window::kButtonFace, palette), active(QPalette::Button));
    EXPECT_EQ(toQColor(systemColour(5), palette), active(QPalette::Base));
    EXPECT_EQ(toQColor(systemColour(13), palette), active(QPalette::Highlight));
    EXPECT_EQ(toQColor(systemColour(200), palette), QColor(Qt::black));
}

} // namespace
