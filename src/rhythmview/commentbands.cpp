#include "rhythmview/commentbands.h"

#include <algorithm>
#include <qcustomplot.h>

namespace rhythmview {

namespace {

void band(QCustomPlot& plot, double from, double to, double left, double right,
          const QColor& colour)
{
    auto* rect = new QCPItemRect(&plot);
    rect->setLayer(QStringLiteral("background"));
    rect->topLeft->setCoords(left, to);
    rect->bottomRight->setCoords(right, from);
    rect->setPen(Qt::NoPen);
    rect->setBrush(colour);
}

} // namespace

void addCommentBands(QCustomPlot& plot, double left, double right, double top)
{
    band(plot, 0, 50, left, right, QColor(80, 120, 255, 30));
    band(plot, 110, std::min(300.0, top), left, right, QColor(255, 140, 0, 30));
    if (top > 300)
        band(plot, 300, top, left, right, QColor(255, 0, 0, 30));
}

} // namespace rhythmview
