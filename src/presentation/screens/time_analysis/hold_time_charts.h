#pragma once
// How long trades are held: every trade as a dot at (hold minutes, result) with a dashed
// least-squares trend line, and per entry hour the mean hold of winners against losers.
// Both draw what the time analysis providers prepared; nothing statistical is computed here.
#include <QImage>
#include <QLineF>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/time_analysis.h"
#include "presentation/screens/time_analysis/legend_chart_frame.h"
#include "presentation/widgets/charts/chart_painters.h"
#include "state/container/provider_container.h"

class QLabel;
class QStackedLayout;
class QVariantAnimation;

namespace vp {

// The dashed trend line over the scatter's plot area. The plot's left edge is the left
// axis width and its bottom the height less `bottomInset`, the same rectangle the dots use.
struct TrendLinePainter {
  double slope = 0;
  double intercept = 0;
  double minX = 0;
  double maxX = 1;
  double minY = -1;
  double maxY = 1;
  double leftInset = 44;
  double bottomInset = 24;

  // The visible piece in pixels, cut where the line leaves the y range; none when the
  // ranges are empty or the line lies wholly outside.
  std::optional<QLineF> segment(QSizeF size) const;
  void paint(QPainter& p, QSizeF size) const;
  bool shouldRepaint(const TrendLinePainter& previous) const;
};

// Dots drawn at once from one sprite per colour; the dot under the pointer is found
// through a grid of buckets over the dots' pixel positions.
class HoldTimeScatterPlot : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kHeight = 220;
  static constexpr double kBottomInset = 24;
  static constexpr double kDotRadius = 4;

  explicit HoldTimeScatterPlot(QWidget* parent = nullptr);
  void setData(std::vector<HoldTimePoint> points, TrendLine trend, bool money, std::optional<std::string> currency);

  static QColor _dotColor(const SharedText& result, double y);
  double yVal(const HoldTimePoint& p) const { return _money ? p.pnlNet : p.rValue; }
  double leftInset() const { return _money ? 56 : 44; }

  charts::PlotFrame frame() const;
  double largestY() const { return _hi; }
  double smallestY() const { return _lo; }
  double interval() const;
  std::vector<charts::AxisLabel> leftLabels() const;
  std::vector<charts::AxisLabel> bottomLabels() const;
  std::optional<TrendLinePainter> trendPainter() const;
  // The point whose dot is nearest to `pos` within the touch radius.
  std::optional<size_t> pointAt(QPointF pos) const;
  QPointF dotCenter(size_t i) const;
  QString tooltipText(size_t i) const;
  QRectF tooltipBox(size_t i) const;
  void hoverAt(QPointF pos);
  std::optional<size_t> hovered() const { return _hover; }
  // Paints the whole chart (grid, dots, axes, trend, tooltip) into `p` at the widget size.
  void paintChart(QPainter& p);
  // From this many points on, the screen's paint takes the dots from a picture made on a
  // worker (a paint of 200,000 dots held the thread some 100 ms, and every hover repainted
  // them): until it lands the chart shows without its dots.
  static constexpr size_t kDotsOnWorkerFrom = 20000;
  bool dotsPending() const { return _dotsPending; }
  // A new set of as many points moves the dots and ranges there over 150 ms (linear);
  // other sets appear at once.
  bool animating() const { return _progress < 1; }
  // The point's place as drawn now, in chart units (minutes, value).
  QPointF shownValue(size_t i) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void _layoutDots() const;
  void _paint(QPainter& p, bool dotsFromPicture);
  void _paintDots(QPainter& p);
  // Each point's dot colour, in `money` or R.
  static std::vector<QColor> _dotColorsOf(const std::vector<HoldTimePoint>& points, bool money);
  QRectF _dotsClip() const;
  double _shownMaxX() const;
  double _shownY() const;
  // Shared with the worker that draws the dots' picture.
  std::shared_ptr<const std::vector<HoldTimePoint>> _points = std::make_shared<const std::vector<HoldTimePoint>>();
  TrendLine _trend;
  bool _money = false;
  std::optional<std::string> _currency;
  double _maxX = 1, _y = 1, _lo = 0, _hi = 0;
  std::optional<size_t> _hover;
  // Where the animation started: the points as drawn then and the two ranges.
  std::vector<QPointF> _from;
  double _fromMaxX = 1, _fromY = 1;
  double _progress = 1;
  QVariantAnimation* _animation = nullptr;
  // Pixel positions and the bucket grid, rebuilt lazily after a change of data or size.
  mutable std::vector<QPointF> _pixels;
  mutable std::vector<std::vector<uint32_t>> _buckets;
  mutable int _cols = 0, _rows = 0;
  uint64_t _changes = 1;  // of data, size or animation step: what the dots' places follow
  mutable uint64_t _laidOut = 0;  // the change the pixels and buckets are of
  // The dots as a picture, of the change, size and pixel ratio it was made for.
  QImage _dots;
  uint64_t _dotsChange = 0;
  QSize _dotsSize;
  double _dotsRatio = 0;
  bool _dotsPending = false;
};


// The screen's "Hold Time vs PnL/Risk" chart: placeholder, currency label, plot, legend.
class HoldTimeScatterChart : public LegendChartFrame {
  Q_OBJECT
 public:
  explicit HoldTimeScatterChart(state::ProviderContainer& container, QWidget* parent = nullptr);
  HoldTimeScatterPlot* plot() const { return _plot; }

 private:
  void _refresh();
  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  HoldTimeScatterPlot* _plot;
};

// Two bars per entry hour, winners' then losers' mean hold, with hover tooltips.
class TradeDurationPlot : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kHeight = 180;
  static constexpr double kLeftInset = 36;
  static constexpr double kBottomInset = 22;
  static constexpr double kBarWidth = 14;
  static constexpr double kBarGap = 4;

  explicit TradeDurationPlot(QWidget* parent = nullptr);
  void setSlots(std::vector<HoldTimeSlotMetrics> slotList);
  const std::vector<HoldTimeSlotMetrics>& slotList() const { return _slots; }

  charts::PlotFrame frame() const;
  double largest() const { return _m; }
  double interval() const;
  std::vector<charts::AxisLabel> leftLabels() const;
  std::vector<charts::AxisLabel> bottomLabels() const;
  // Bar `which` (0 winners, 1 losers) of slot `slot`.
  QRectF barRect(int slot, int which) const;
  struct Hit {
    int slot = 0;
    int which = 0;
    bool operator==(const Hit&) const = default;
  };
  std::optional<Hit> barAt(QPointF pos) const;
  QStringList tooltip(Hit hit) const;
  void hoverAt(QPointF pos);
  std::optional<Hit> hovered() const { return _hover; }
  // As many slots again: the bars and the range grow or shrink there over 150 ms (linear).
  bool animating() const { return _progress < 1; }
  // Minutes of bar `which` of `slot` as drawn now.
  double shownMinutes(int slot, int which) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  double _shownTop() const;
  std::vector<HoldTimeSlotMetrics> _slots;
  double _m = 0, _top = 1;
  std::optional<Hit> _hover;
  std::vector<std::pair<double, double>> _from;  // winners' and losers' minutes as drawn
  double _fromTop = 1;
  double _progress = 1;
  QVariantAnimation* _animation = nullptr;
};

// The screen's "Trade Duration" chart: placeholder, plot and legend.
class TradeDurationChart : public LegendChartFrame {
  Q_OBJECT
 public:
  explicit TradeDurationChart(state::ProviderContainer& container, QWidget* parent = nullptr);
  TradeDurationPlot* plot() const { return _plot; }

 private:
  void _refresh();
  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  TradeDurationPlot* _plot;
};

}  // namespace vp
