#pragma once
// The drawing pieces every chart is made of: the plot frame that maps values to pixels,
// grid and zero lines, axis labels in reserved columns, lines (smoothed or straight) with
// their areas, rounded bars, the hover marker and the tooltip box. Charts share one look:
// horizontal grid lines only, no border, tabular 10 px grey labels.
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPainter;

namespace vp::charts {

namespace palette {
inline const QColor gain{0x4D, 0x9C, 0x76};
inline const QColor loss{0xF0, 0x66, 0x66};
inline const QColor second{0x64, 0xB5, 0xF6};    // the second series of a comparison
inline const QColor backtest{0x9C, 0x7C, 0xF4};  // the equity screen's backtest line
inline const QColor grid{0x26, 0x2A, 0x32};
inline const QColor axisText{0x9E, 0x9E, 0xA3};
inline const QColor tooltipFill{0x13, 0x15, 0x19};
inline const QColor tooltipText{0xF5, 0xF5, 0xF7};
}  // namespace palette

// Green for 0 or more, red below.
QColor signColor(double value);

// The plot rectangle and the value ranges it shows. A degenerate range maps to the middle.
struct PlotFrame {
  QRectF plot;
  double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
  double px(double x) const;
  double py(double y) const;
  double xAt(double pixelX) const;
};

// Axis labels: 10 px in the tabular face. The tooltip face: 11 px, weight 500, tabular.
QFont axisFont();
QFont tooltipFont();

// Horizontal lines at the multiples of `interval` (0.5 px, #262A32).
void paintHorizontalGrid(QPainter& p, const PlotFrame& f, double interval);
// The dashed line at y = 0 when 0 is inside the range: dashes of 4 px with gaps of 4 px at
// any width (Qt counts dash lengths in pen widths, so they are divided by it).
void paintZeroLine(QPainter& p, const PlotFrame& f, double width = 1);

struct AxisLabel {
  double at = 0;  // value (left axis) or x (bottom axis)
  QString text;
};
// Right-aligned in `column` (left of the plot), `padding` px from the plot, centred on the
// value's y; labels that would leave the column vertically are pulled back inside it.
void paintLeftLabels(QPainter& p, const PlotFrame& f, const std::vector<AxisLabel>& labels, const QRectF& column,
                     double padding);
// The labels that fit in a left column from `columnTop` to `columnBottom` as
// paintLeftLabels places them: in the order of `rank` (lower first, ties by position in
// the list), each kept unless it would come within 2 px of one kept before or repeat its
// text. The kept ones come back in their original order.
std::vector<AxisLabel> leftLabelsThatFit(std::vector<AxisLabel> labels, const PlotFrame& f, double columnTop,
                                         double columnBottom, const std::function<int(const AxisLabel&)>& rank);
// Centred under the x positions, `gap` px below the plot.
void paintBottomLabels(QPainter& p, const PlotFrame& f, const std::vector<AxisLabel>& labels, double gap);

// A smoothed (or straight) path through pixel spots.
QPainterPath linePath(const std::vector<QPointF>& spots, bool smooth, double smoothness = 0.25);
// The brush of a zero-split line: solid green when the zero stop is at or below 0, solid
// red at or above 1, else a vertical gradient red below the zero level and green above it
// with a hard edge, running from the pixel of `lo` (bottom) to that of `hi` (top).
QBrush zeroSplitBrush(const PlotFrame& f, double lo, double hi);
void strokeLine(QPainter& p, const QPainterPath& path, const QBrush& brush, double width = 2);
// A line through spots packed at one or more per pixel column (a decimated line), about
// `width` px wide. Qt strokes wide antialiased pens through its general stroker, some
// 10 µs a segment; its 1 px antialiased lines are fast, so the line is drawn as 1 px
// lines shifted by half the extra width left, right, up and down.
void strokeDenseLine(QPainter& p, const std::vector<QPointF>& spots, const QBrush& brush, double width = 2);
// Areas between the line and y = 0, each clipped at the zero line: green above, `opacity`
// strong at `hi` fading to nothing at zero; red below, `opacity` strong at `lo`.
void paintZeroSplitAreas(QPainter& p, const PlotFrame& f, const QPainterPath& line, double firstX, double lastX,
                         double lo, double hi, double opacity);
// The area under a line down to the plot's bottom: `color` at `topOpacity` at the top
// fading to nothing at the bottom.
void paintFadingArea(QPainter& p, const PlotFrame& f, const QPainterPath& line, double firstX, double lastX,
                     const QColor& color, double topOpacity);

struct Bar {
  double x = 0;
  double value = 0;
  QColor color;
};
// Bars of a fixed pixel width centred on x, from 0 to the value; the value end rounded
// by `radius` (top for values of 0 or more, bottom below 0).
void paintBars(QPainter& p, const PlotFrame& f, const std::vector<Bar>& bars, double width = 20, double radius = 3);
// Groups side by side around each x: bar k of a group is offset by (k − (count − 1) / 2) ×
// (width + gap).
void paintGroupedBars(QPainter& p, const PlotFrame& f, const std::vector<std::vector<Bar>>& groups,
                      double width = 12, double gap = 2, double radius = 3);
QPainterPath roundedBarPath(const QRectF& bar, bool roundTop, double radius);

// A 1 px vertical line through the spot across the plot and a dot of `radius` with a 1 px
// #131519 outline, both in `color`.
void paintHoverMarker(QPainter& p, const PlotFrame& f, QPointF spot, const QColor& color, double radius = 4);

// Tooltip lines and the box that holds them: at most 120 px wide with 16 × 8 px padding;
// a line longer than the room wraps.
struct TooltipLine {
  QString text;
  QColor color = palette::tooltipText;
};
QSizeF tooltipSize(const std::vector<TooltipLine>& lines, const QFont& font);
void paintTooltip(QPainter& p, const QRectF& box, const std::vector<TooltipLine>& lines, const QFont& font);

inline constexpr double kTooltipMaxWidth = 120;
inline constexpr double kTooltipPadX = 16;
inline constexpr double kTooltipPadY = 8;

}  // namespace vp::charts
