#include "ecgview/tracewidget.h"

#include <QPainter>

namespace ecgview {

TraceWidget::TraceWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 120);
}

void TraceWidget::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    if (grid.size() != size() * ratio || gridPxPerMm != scale.pxPerMm) {
        grid = QPixmap(size() * ratio);
        grid.setDevicePixelRatio(ratio);
        QPainter p(&grid);
        paintGrid(p, QRectF(rect()), scale.pxPerMm);
        gridPxPerMm = scale.pxPerMm;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, grid);
    content.samples = samples;
    paintStrip(painter, QRectF(rect()), scale, content);
}

} // namespace ecgview
