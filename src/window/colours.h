#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>

namespace window {

// Colour values as the controls carry them: 0x00BBGGRR, or the top bit set plus n for the
// system colour n.
using Colour = std::uint32_t;

constexpr Colour systemColour(unsigned n)
{
    return 0x80000000u | n;
}

constexpr Colour kWindowText = systemColour(8);    // pen of the graph
constexpr Colour kActiveBorder = systemColour(10); // background of the graph
constexpr Colour kButtonFace = systemColour(15);   // 3-D face: back colour of windows

// Resolves a colour value; system colours come from the given palette.
QColor toQColor(Colour colour, const QPalette& palette);

} // namespace window
