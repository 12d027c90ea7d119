#pragma once
// Bar charts over categories: one bar per slot at x = 0 … k − 1, of a fixed pixel width,
// rounded at the value end, coloured by sign, with left labels that always show the
// largest and the smallest bar value, a label under each bar and a tooltip per bar.
// `BarChartRenderer` paints into any QPainter; `BarChart` is the widget with hover and
// the 150 ms linear animation of value changes (when the number of bars stays the same).
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "presentation/widgets/charts/chart_painters.h"

class QVariantAnimation;

namespace vp::charts {

struct BarItem {
  double value = 0;
  QString label;           // under the bar; empty for none
  QStringList tooltip;     // lines, coloured by the value's sign
};

struct BarChartOptions {
  double leftReserved = 36;
  double leftPadding = 6;
  std::function<QString(double)> leftText;
  double bottomReserved = 22;
  double barWidth = 20;
  double radius = 3;
};

class BarChartRenderer {
 public:
  void setOptions(BarChartOptions options) { _options = std::move(options); }
  void setBars(std::vector<BarItem> bars);
  const std::vector<BarItem>& bars() const { return _bars; }
  void setProgress(double t, std::vector<double> from);
  void clearProgress() { _shownValues.clear(); }

  // lo = min(0, smallest value), hi = max(0, largest value); [0, 1] when both are 0.
  std::pair<double, double> valueRange() const;
  PlotFrame frame(const QRectF& area) const;
  std::vector<AxisLabel> leftLabels(const QRectF& area) const;
  // The label under each bar that has one, cut with an ellipsis to the bar's slot so that
  // neighbours never run into each other.
  std::vector<AxisLabel> bottomLabels(const QRectF& area) const;
  std::optional<int> barAt(const QRectF& area, QPointF pos) const;
  void setHovered(std::optional<int> bar) { _hovered = bar; }
  std::optional<int> hovered() const { return _hovered; }
  QRectF tooltipRect(const QRectF& area) const;
  void paint(QPainter& p, const QRectF& area) const;

 private:
  double _value(size_t i) const { return _shownValues.empty() ? _bars[i].value : _shownValues[i]; }
  BarChartOptions _options;
  std::vector<BarItem> _bars;
  std::vector<double> _shownValues;
  std::optional<int> _hovered;
};

class BarChart : public QWidget {
  Q_OBJECT
 public:
  explicit BarChart(QWidget* parent = nullptr);
  void setOptions(BarChartOptions options);
  void setBars(std::vector<BarItem> bars);
  BarChartRenderer& renderer() { return _renderer; }
  void hoverAt(QPointF pos);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  BarChartRenderer _renderer;
  QVariantAnimation* _animation = nullptr;
};

}  // namespace vp::charts
