#include "report/pdfreport.h"

#include "report/reportplots.h"
#include "report/reportsections.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QTextDocument>
#include <qcustomplot.h>

namespace report {

namespace {

constexpr int kDpi = 96; // page coordinates in pixels of 1/96 in, as the screen's plots

// Lays out HTML across the page's width; its height as laid out.
double layOut(QTextDocument& doc, const QString& html, double width)
{
    doc.setDefaultStyleSheet(
        QStringLiteral("table { border-collapse: collapse; } "
                       "td, th { border: 1px solid #bbb; padding: 2px 6px; }"));
    doc.setHtml(html);
    doc.setTextWidth(width);
    return doc.size().height();
}

// Draws the part of `doc` that fits from `top`, and the pages after it as needed.
void drawFlowing(QTextDocument& doc, QPdfWriter& pdf, QCPPainter& painter, const QRect& page,
                 int top)
{
    double done = 0;
    const double total = doc.size().height();
    while (done < total) {
        const double room = page.bottom() - top;
        painter.save();
        painter.translate(page.left(), top - done);
        doc.drawContents(&painter, QRectF(0, done, page.width(), room));
        painter.restore();
        done += room;
        if (done < total) {
            pdf.newPage();
            top = page.top();
        }
    }
}

} // namespace

std::string pdfReport(const ReportInput& in)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    pdf.setResolution(kDpi);
    pdf.setTitle(QStringLiteral("Heart rhythm of ") + QString::fromStdString(in.file));
    pdf.setCreator(QStringLiteral("heart-monitor"));
    const QRect page = pdf.pageLayout().paintRectPixels(kDpi);
    const QRect area(0, 0, page.width(), page.height());
    const int plotHeight = 300;

    QCPPainter painter(&pdf);
    QTextDocument text;
    // Page 1: the title, the settings and the trend.
    int top = int(layOut(text, titleHtml(in) + settingsHtml(in), area.width()));
    text.drawContents(&painter, QRectF(area));
    paintPlot(PlotKind::Trend, *in.history, painter, QRect(0, top + 10, area.width(), plotHeight));
    // Page 2: the tachogram and the histogram.
    pdf.newPage();
    paintPlot(PlotKind::Tachogram, *in.history, painter, QRect(0, 0, area.width(), plotHeight));
    paintPlot(PlotKind::Histogram, *in.history, painter,
              QRect(0, plotHeight + 30, area.width(), plotHeight));
    // Page 3: the Poincaré plot, then the figures and the events, flowing on.
    pdf.newPage();
    const int side = std::min(area.width(), 420);
    paintPlot(PlotKind::Poincare, *in.history, painter, QRect(0, 0, side, side));
    layOut(text, figuresHtml(in) + scoreHtml(in) + eventsHtml(in), area.width());
    drawFlowing(text, pdf, painter, area, side + 20);
    painter.end();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace report
