#pragma once

class QCustomPlot;

namespace rhythmview {

// The monitor's comment bands drawn faintly behind a heart-rate plot, from `left` to
// `right` on its time axis and up to `top` per minute: slow below 50, fast from 110,
// implausible from 300. The window's trend and the report's draw the same bands.
void addCommentBands(QCustomPlot& plot, double left, double right, double top);

} // namespace rhythmview
