#pragma once
// Line charts over positions: series of y values where spot i sits at x = i, drawn with
// the chart pieces (grid, dashed zero line, left and bottom labels in reserved space,
// smoothed or straight lines with zero-split or fading areas, hover marker and tooltip).
//
// `LineChartRenderer` holds the data and paints into any QPainter (widgets, images for the
// benchmark); `LineChart` is the widget around it, with hover and the 150 ms linear
// animation of changes that keep every series' length (other changes show at once).
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "presentation/widgets/charts/chart_painters.h"
#include "presentation/widgets/charts/chart_scale.h"

class QVariantAnimation;

namespace vp::charts {

struct LineSeries {
  std::vector<double> ys;  // non-finite values are left out of the range and the line
  QColor color = palette::gain;
  bool zeroSplitColour = false;  // green above 0, red below, instead of `color`
  enum class Area { none, zeroSplit, fading } area = Area::none;
  double areaOpacity = 0.3;
  bool smooth = true;
};

struct LineChartOptions {
  bool rangeIncludesZero = false;
  // Left labels: the reserved column, the gap to the plot, whether the axis ends carry a
  // label, and the text of a shown value (no text: no left labels).
  double leftReserved = 50;
  double leftPadding = 6;
  bool labelAxisEnds = false;
  std::function<QString(double)> leftText;
  // Bottom labels: the reserved height (0: none), the gap under the plot, the count that
  // picks the label interval, and the text at a position (empty: no label there).
  double bottomReserved = 28;
  double bottomGap = 6;
  double bottomCount = 0;
  std::function<QString(int)> bottomText;
  // Hover on the first series: the nearest spot within 10 px is marked and its tooltip shown.
  bool hover = false;
  double markerRadius = 4;
  std::function<std::vector<TooltipLine>(int position, double y)> tooltip;
  double lineWidth = 2;
  double topInset = 4;  // room for the line's width and the marker at the top
};

class LineChartRenderer {
 public:
  void setOptions(LineChartOptions options);
  const LineChartOptions& options() const { return _options; }
  // New data. With `from` given (same lengths) the shown values run from it to the new
  // ones as progress goes from 0 to 1.
  void setSeries(std::vector<LineSeries> series);
  const std::vector<LineSeries>& series() const { return _series; }
  void setProgress(double t, std::vector<std::vector<double>> from);
  void clearProgress();

  // The range of the shown values, the frame they map to inside `area`.
  const ValueRange& range() const { return _range; }
  PlotFrame frame(const QRectF& area) const;
  // The left label column: as reserved, or wide enough for the widest end of the axis.
  double leftColumnWidth() const;
  double gridStep() const { return gridInterval(_range.span); }
  double leftStep(const QRectF& area) const;
  std::vector<AxisLabel> leftLabels(const QRectF& area) const;
  std::vector<AxisLabel> bottomLabels() const;

  // Hover: the first series' spot nearest to `pos` within 10 px, or none.
  std::optional<int> spotAt(const QRectF& area, QPointF pos) const;
  void setHovered(std::optional<int> spot) { _hovered = spot; }
  std::optional<int> hovered() const { return _hovered; }
  // Where the hovered spot's tooltip goes, and its lines (empty without a hover).
  QRectF tooltipRect(const QRectF& area) const;
  std::vector<TooltipLine> tooltipLines() const;

  void paint(QPainter& p, const QRectF& area) const;

 private:
  std::vector<AxisLabel> _withoutOverlaps(std::vector<AxisLabel> labels, const QRectF& area) const;
  const std::vector<double>& _shown(size_t series) const;
  const std::vector<size_t>& _decimated(size_t series, const PlotFrame& f) const;
  void _recomputeRange();

  LineChartOptions _options;
  std::vector<LineSeries> _series;
  std::vector<std::vector<double>> _from;
  std::vector<std::vector<double>> _mixed;  // the values shown mid-animation
  bool _animating = false;
  ValueRange _range;
  std::optional<int> _hovered;
  struct Decimation {
    int width = -1;
    std::vector<size_t> indices;
  };
  mutable std::vector<Decimation> _cache;
};

// Turns the change animation of every chart on or off (tests turn it off).
void setChartAnimationsEnabled(bool enabled);
bool chartAnimationsEnabled();

class LineChart : public QWidget {
  Q_OBJECT
 public:
  explicit LineChart(QWidget* parent = nullptr);
  ~LineChart() override;
  void setOptions(LineChartOptions options);
  void setSeries(std::vector<LineSeries> series);
  LineChartRenderer& renderer() { return _renderer; }
  const LineChartRenderer& renderer() const { return _renderer; }
  // Hovers the pointer at `pos` as a mouse move would.
  void hoverAt(QPointF pos);
  QRectF chartArea() const { return QRectF(rect()); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  LineChartRenderer _renderer;
  QVariantAnimation* _animation = nullptr;
};

}  // namespace vp::charts
