#include "window/colours.h"

namespace window {
namespace {

// System colour n as a palette colour. Colours come from the Active group so that a value
// resolves the same whether or not the window has the focus: pixels drawn once stay drawn.
QColor systemColourFrom(unsigned n, const QPalette& palette)
{
    const auto active = [&palette](QPalette::ColorRole role) {
        return palette.color(QPalette::Active, role);
    };
    switch (n) {
    case 0: // scroll bar
        return active(QPalette::Button);
    case 1:  // desktop
    case 12: // application workspace
    case 16: // button shadow
        return active(QPalette::Dark);
    case 2:  // active title bar
    case 13: // highlight
        return active(QPalette::Highlight);
    case 3:  // inactive title bar
    case 11: // inactive border
        return active(QPalette::Mid);
    case 4: // menu
        return active(QPalette::Window);
    case 5: // window background
        return active(QPalette::Base);
    case 6:  // window frame
    case 21: // 3-D dark shadow
        return active(QPalette::Shadow);
    case 7: // menu text
    case 8: // window text
        return active(QPalette::WindowText);
    case 9:  // title bar text
    case 14: // highlighted text
        return active(QPalette::HighlightedText);
    case 10: // active border: the 3-D face, as in the classic standard colour scheme, so
             // that an erase box outlined in it leaves the graph's background even
    case 15: // button face
        return active(QPalette::Button);
    case 17: // grey (disabled) text
    case 19: // inactive title bar text
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    case 18: // button text
        return active(QPalette::ButtonText);
    case 20: // button highlight
        return active(QPalette::Light);
    case 22: // 3-D light
        return active(QPalette::Midlight);
    case 23: // tool tip text
        return active(QPalette::ToolTipText);
    case 24: // tool tip background
        return active(QPalette::ToolTipBase);
    default:
        return QColor(Qt::black);
    }
}

} // namespace

QColor toQColor(Colour colour, const QPalette& palette)
{
    if (colour & 0x80000000u)
        return systemColourFrom(colour & 0x7FFFFFFFu, palette);
    return QColor(int(colour & 0xFFu), int((colour >> 8) & 0xFFu), int((colour >> 16) & 0xFFu));
}

} // namespace window
