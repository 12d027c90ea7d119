#include "presentation/widgets/charts/bar_chart.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "presentation/widgets/charts/chart_scale.h"
#include "presentation/widgets/charts/line_chart.h"

namespace vp::charts {

void BarChartRenderer::setBars(std::vector<BarItem> bars) {
  _bars = std::move(bars);
  _shownValues.clear();
  if (_hovered && (*_hovered < 0 || static_cast<size_t>(*_hovered) >= _bars.size())) _hovered.reset();
}

void BarChartRenderer::setProgress(double t, std::vector<double> from) {
  if (from.size() != _bars.size()) return clearProgress();
  t = std::clamp(t, 0.0, 1.0);
  _shownValues.resize(_bars.size());
  for (size_t i = 0; i < _bars.size(); ++i) {
    const double a = std::isfinite(from[i]) ? from[i] : 0;
    const double b = _bars[i].value;
    _shownValues[i] = std::isfinite(b) ? a + (b - a) * t : b;
  }
  if (t >= 1) _shownValues.clear();
}

std::pair<double, double> BarChartRenderer::valueRange() const {
  double lo = 0, hi = 0;
  for (size_t i = 0; i < _bars.size(); ++i) {
    const double v = _value(i);
    if (!std::isfinite(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (hi == lo) hi = lo + 1;
  return {lo + 0.0, hi + 0.0};
}

PlotFrame BarChartRenderer::frame(const QRectF& area) const {
  PlotFrame f;
  const double left = _options.leftText ? _options.leftReserved : 0;
  const double top = 6;
  f.plot = QRectF(area.left() + left, area.top() + top, std::max(0.0, area.width() - left),
                  std::max(0.0, area.height() - top - _options.bottomReserved));
  f.xMin = -0.5;
  f.xMax = static_cast<double>(std::max<size_t>(_bars.size(), 1)) - 0.5;
  const auto [lo, hi] = valueRange();
  f.yMin = lo;
  f.yMax = hi;
  return f;
}

std::vector<AxisLabel> BarChartRenderer::leftLabels(const QRectF& area) const {
  std::vector<AxisLabel> out;
  if (!_options.leftText) return out;
  const PlotFrame f = frame(area);
  if (f.plot.height() <= 0) return out;
  const double step = niceInterval(f.yMax - f.yMin, f.plot.height());
  double barMin = 0, barMax = 0;
  bool any = false;
  for (size_t i = 0; i < _bars.size(); ++i) {
    const double v = _value(i);
    if (!std::isfinite(v)) continue;
    barMin = any ? std::min(barMin, v) : v;
    barMax = any ? std::max(barMax, v) : v;
    any = true;
  }
  std::vector<double> at = ticksInside(f.yMin, f.yMax, step);
  for (double end : {f.yMin, f.yMax})
    if (std::none_of(at.begin(), at.end(), [&](double v) { return std::abs(v - end) < 1e-9 * step; }))
      at.push_back(end);
  std::sort(at.begin(), at.end());
  for (double v : at) {
    if (any && !keepBarAxisLabel(v, step, barMin, barMax)) continue;
    out.push_back({v, _options.leftText(v + 0.0)});
  }
  // The ends do not keep the ticks' spacing, and a short chart has room for few labels:
  // the top end first, then zero, then the bottom end, then the ticks; any other that
  // would touch a kept one gives way.
  const double yMin = f.yMin, yMax = f.yMax;
  return leftLabelsThatFit(std::move(out), f, area.top(), std::min(f.plot.bottom() + 6, area.bottom()),
                           [yMin, yMax](const AxisLabel& l) {
                             if (l.at == yMax) return 0;
                             if (l.at == 0) return 1;
                             if (l.at == yMin) return 2;
                             return 3;
                           });
}

std::optional<int> BarChartRenderer::barAt(const QRectF& area, QPointF pos) const {
  const PlotFrame f = frame(area);
  if (_bars.empty() || f.plot.width() <= 0 || !f.plot.adjusted(0, -6, 0, _options.bottomReserved).contains(pos))
    return std::nullopt;
  const double x = std::round(f.xAt(pos.x()));
  if (x < 0 || x >= static_cast<double>(_bars.size())) return std::nullopt;
  return static_cast<int>(x);
}

std::vector<AxisLabel> BarChartRenderer::bottomLabels(const QRectF& area) const {
  std::vector<AxisLabel> out;
  const PlotFrame f = frame(area);
  // The room between two bar centres, less a small gap; a lone bar has the plot's width.
  const double slot = _bars.size() > 1 ? std::abs(f.px(1) - f.px(0)) - 4 : f.plot.width();
  const QFontMetricsF fm(axisFont());
  for (size_t i = 0; i < _bars.size(); ++i) {
    if (_bars[i].label.isEmpty()) continue;
    out.push_back({static_cast<double>(i), fm.elidedText(_bars[i].label, Qt::ElideRight, std::max(slot, _options.barWidth))});
  }
  return out;
}

QRectF BarChartRenderer::tooltipRect(const QRectF& area) const {
  if (!_hovered || static_cast<size_t>(*_hovered) >= _bars.size()) return {};
  const auto& bar = _bars[static_cast<size_t>(*_hovered)];
  std::vector<TooltipLine> lines;
  for (const auto& l : bar.tooltip) lines.push_back({l, signColor(bar.value)});
  const PlotFrame f = frame(area);
  const double v = std::isfinite(_value(*_hovered)) ? _value(*_hovered) : 0;
  const QPointF anchor(f.px(*_hovered), f.py(std::max(v, 0.0)));
  return placeTooltip(anchor, tooltipSize(lines, tooltipFont()), area, 8);
}

void BarChartRenderer::paint(QPainter& p, const QRectF& area) const {
  const PlotFrame f = frame(area);
  if (f.plot.width() <= 0 || f.plot.height() <= 0) return;
  const double step = niceInterval(f.yMax - f.yMin, f.plot.height());
  paintHorizontalGrid(p, f, step);
  paintZeroLine(p, f, 0.5);
  std::vector<Bar> bars;
  bars.reserve(_bars.size());
  for (size_t i = 0; i < _bars.size(); ++i) bars.push_back({static_cast<double>(i), _value(i), signColor(_bars[i].value)});
  paintBars(p, f, bars, _options.barWidth, _options.radius);
  if (_options.leftText)
    paintLeftLabels(p, f, leftLabels(area), QRectF(area.left(), area.top(), _options.leftReserved,
                           std::min(f.plot.bottom() + 6, area.bottom()) - area.top()),
                    _options.leftPadding);
  paintBottomLabels(p, f, bottomLabels(area), 6);
  if (_hovered && static_cast<size_t>(*_hovered) < _bars.size()) {
    const auto& bar = _bars[static_cast<size_t>(*_hovered)];
    std::vector<TooltipLine> lines;
    for (const auto& l : bar.tooltip) lines.push_back({l, signColor(bar.value)});
    if (!lines.empty()) paintTooltip(p, tooltipRect(area), lines, tooltipFont());
  }
}

BarChart::BarChart(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  _animation = new QVariantAnimation(this);
  _animation->setDuration(150);
  _animation->setEasingCurve(QEasingCurve::Linear);
  _animation->setStartValue(0.0);
  _animation->setEndValue(1.0);
}

void BarChart::setOptions(BarChartOptions options) {
  _renderer.setOptions(std::move(options));
  update();
}

void BarChart::setBars(std::vector<BarItem> bars) {
  _animation->stop();
  QObject::disconnect(_animation, nullptr, this, nullptr);
  std::vector<double> from;
  for (const auto& b : _renderer.bars()) from.push_back(b.value);
  bool animate = chartAnimationsEnabled() && !from.empty() && from.size() == bars.size();
  if (animate) {
    bool moved = false;
    for (size_t i = 0; i < bars.size(); ++i) moved = moved || bars[i].value != from[i];
    animate = moved;
  }
  _renderer.setBars(std::move(bars));
  if (animate) {
    _renderer.setProgress(0, from);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this, from](const QVariant& v) {
      _renderer.setProgress(v.toDouble(), from);
      update();
    });
    _animation->start();
  }
  update();
}

void BarChart::hoverAt(QPointF pos) {
  const auto bar = _renderer.barAt(QRectF(rect()), pos);
  if (bar == _renderer.hovered()) return;
  _renderer.setHovered(bar);
  update();
}

void BarChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  _renderer.paint(p, QRectF(rect()));
}

void BarChart::mouseMoveEvent(QMouseEvent* e) { hoverAt(e->position()); }

void BarChart::leaveEvent(QEvent*) {
  if (!_renderer.hovered()) return;
  _renderer.setHovered(std::nullopt);
  update();
}

}  // namespace vp::charts
