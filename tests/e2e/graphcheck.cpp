// Looks at a screenshot of the monitor's window (its inner area, at the size it opens
// with) and says whether its graph holds a trace and the pale cyan trigger line.
// Usage: graphcheck SHOT.png
// Exits 0 when both are there, 1 when not (saying what is missing), 2 on a bad file.

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr QRgb kTriggerLine = 0xFFC0FFFF; // pale cyan, as the window draws it
// The trace is drawn in the window text colour (black); everything else on the graph is
// light grey or the trigger line.
constexpr int kInkBelow = 96;            // grey level
constexpr double kMinTraceColumns = 0.7; // of the graph's width
constexpr double kMinTraceSpan = 0.15;   // of its height: the R waves stand out
constexpr double kMinLineWidth = 0.3;    // of its width: the next sweep wipes it

// The window's layout in twips: its inner area, below the menu bar (whatever height the
// bar takes), and the graph's outer box 240 twips from its left, right and bottom edges and
// 960 from its top, inside a 2-pixel border.
constexpr double kInnerWidth = 8520, kInnerHeight = 5175;
constexpr double kGraphLeft = 240, kGraphTop = 960, kGraphMargin = 240;
constexpr int kBorder = 2;

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

Box graphBox(const QImage& shot)
{
    const double pixelsPerTwip = shot.width() / kInnerWidth;
    const auto px = [pixelsPerTwip](double twips) { return int(twips * pixelsPerTwip + 0.5); };
    Box box;
    box.left = px(kGraphLeft) + kBorder;
    const int innerTop = shot.height() - px(kInnerHeight);
    box.top = innerTop + px(kGraphTop) + kBorder;
    box.right = shot.width() - 1 - px(kGraphMargin) - kBorder;
    box.bottom = shot.height() - 1 - px(kGraphMargin) - kBorder;
    return box;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: graphcheck SHOT.png\n");
        return 2;
    }
    const QImage image =
        QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        std::fprintf(stderr, "graphcheck: cannot read %s\n", argv[1]);
        return 2;
    }

    const Box graph = graphBox(image);
    if (graph.width() < 100 || graph.height() < 50) {
        std::printf("FAILED: a %d x %d shot is too small for the monitor's window\n", image.width(),
                    image.height());
        return 1;
    }
    std::printf("graph: %d x %d pixels at (%d, %d)\n", graph.width(), graph.height(), graph.left,
                graph.top);

    int inkColumns = 0, inkTop = graph.bottom, inkBottom = graph.top;
    std::vector<int> linePerRow(std::size_t(graph.height()), 0);
    for (int x = graph.left; x <= graph.right; ++x) {
        bool ink = false;
        for (int y = graph.top; y <= graph.bottom; ++y) {
            const QRgb pixel = image.pixel(x, y);
            if (pixel == kTriggerLine) {
                ++linePerRow[std::size_t(y - graph.top)];
            } else if (qGray(pixel) < kInkBelow) {
                ink = true;
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
        }
        inkColumns += ink ? 1 : 0;
    }
    const auto lineRow = std::max_element(linePerRow.begin(), linePerRow.end());
    const double columns = double(inkColumns) / graph.width();
    const double span = inkBottom >= inkTop ? double(inkBottom - inkTop + 1) / graph.height() : 0;
    const double line = double(*lineRow) / graph.width();
    std::printf("trace: in %.0f%% of the columns, over %.0f%% of the height\n", columns * 100,
                span * 100);
    std::printf("trigger line: %.0f%% of the width on row %d\n", line * 100,
                int(lineRow - linePerRow.begin()));

    bool good = true;
    if (columns < kMinTraceColumns || span < kMinTraceSpan) {
        std::printf("FAILED: no trace across the graph (wanted %.0f%% of the columns and %.0f%% "
                    "of the height)\n",
                    kMinTraceColumns * 100, kMinTraceSpan * 100);
        good = false;
    }
    if (line < kMinLineWidth) {
        std::printf("FAILED: no pale cyan trigger line (wanted %.0f%% of the width)\n",
                    kMinLineWidth * 100);
        good = false;
    }
    return good ? 0 : 1;
}
