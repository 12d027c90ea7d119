/*
 * Keeps line series and options in a renderer that paints them, and wraps it in a widget that adds
 * hover and animated changes. The widget hands new data to the renderer, then drives its progress
 * from the old values to the new ones. Painting, hover and the range all read the values shown at
 * that moment, so the range is recomputed whenever those values or the options change. The frame
 * is derived afresh from the area and that range, while the thinned spot indices are cached per
 * series and must be reset when values change.
 */
#include "presentation/widgets/charts/line_chart.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vp::charts {

namespace {
// LineChart::setSeries checks this as data arrives, so turning it off does not stop an animation
// already running.
bool gAnimations = true;
}

void setChartAnimationsEnabled(bool enabled) { gAnimations = enabled; }
bool chartAnimationsEnabled() { return gAnimations; }

void LineChartRenderer::setOptions(LineChartOptions options) {
  _options = std::move(options);
  // The options decide whether 0 counts in the range, so the stored range would be stale without
  // this.
  _recomputeRange();
}

void LineChartRenderer::setSeries(std::vector<LineSeries> series) {
  _series = std::move(series);
  // A fresh entry has width −1, which no plot width equals, so each series is thinned again at the
  // next paint.
  _cache.assign(_series.size(), {});
  _from.clear();
  _mixed.clear();
  _animating = false;
  // The hovered index survives new data as long as the first series still has a spot there.
  if (_hovered) {
    const size_t n = _series.empty() ? 0 : _series.front().ys.size();
    if (*_hovered < 0 || static_cast<size_t>(*_hovered) >= n) _hovered.reset();
  }
  // Comes after the animation flag is cleared, because the range is taken from whichever values
  // _shown picks.
  _recomputeRange();
}

void LineChartRenderer::setProgress(double t, std::vector<std::vector<double>> from) {
  // Blending pairs values by index, so any difference in the number of series or in their lengths
  // falls back to showing the new data directly.
  if (from.size() != _series.size()) return clearProgress();
  for (size_t s = 0; s < from.size(); ++s)
    if (from[s].size() != _series[s].ys.size()) return clearProgress();
  t = std::clamp(t, 0.0, 1.0);
  _from = std::move(from);
  _mixed.resize(_series.size());
  for (size_t s = 0; s < _series.size(); ++s) {
    const auto& a = _from[s];
    const auto& b = _series[s].ys;
    auto& m = _mixed[s];
    m.resize(b.size());
    // A start value that is not finite has nothing to blend from, so the target shows at once.
    // Otherwise 10 going to 20 at t = 0.4 gives 14.
    for (size_t i = 0; i < b.size(); ++i) m[i] = std::isfinite(a[i]) ? a[i] + (b[i] - a[i]) * t : b[i];
  }
  // At t = 1 the series themselves are shown, so the end state carries no rounding from the blend.
  _animating = t < 1;
  // Which spots are lowest and highest in a pixel column depends on the values, so every step
  // needs a new selection even at the same width.
  for (auto& c : _cache) c.width = -1;
  _recomputeRange();
}

void LineChartRenderer::clearProgress() {
  _from.clear();
  _mixed.clear();
  _animating = false;
  for (auto& c : _cache) c.width = -1;
  _recomputeRange();
}

// The one place that chooses between blended and final values. The reference points into the
// renderer's own storage and lasts only until the data or progress changes.
const std::vector<double>& LineChartRenderer::_shown(size_t series) const {
  return _animating ? _mixed[series] : _series[series].ys;
}

// Call this after _series, _mixed and _animating are up to date. During an animation the axis
// therefore moves along with the blended values.
void LineChartRenderer::_recomputeRange() {
  std::vector<const std::vector<double>*> all;
  for (size_t s = 0; s < _series.size(); ++s) all.push_back(&_shown(s));
  _range = verticalRange(all, _options.rangeIncludesZero);
}

PlotFrame LineChartRenderer::frame(const QRectF& area) const {
  PlotFrame f;
  const double left = leftColumnWidth();
  const double bottom = _options.bottomText ? _options.bottomReserved : 0;
  const double top = _options.topInset;
  const double right = 4;
  // An area smaller than its margins gives a plot of size 0, not a negative one; callers test for
  // that before drawing.
  f.plot = QRectF(area.left() + left, area.top() + top, std::max(0.0, area.width() - left - right),
                  std::max(0.0, area.height() - top - bottom));
  size_t longest = 0;
  for (const auto& s : _series) longest = std::max(longest, s.ys.size());
  f.xMin = 0;
  // 11 spots span 0 to 10. With one spot or none the axis still runs to 1, so its width is never
  // 0.
  f.xMax = longest > 1 ? static_cast<double>(longest - 1) : 1;
  f.yMin = _range.axisMin();
  f.yMax = _range.axisMax();
  return f;
}

double LineChartRenderer::leftColumnWidth() const {
  if (!_options.leftText) return 0;
  // Long sums (a large journal's total R) would be cut at the window's side in the column's
  // reserved width: the axis' ends and the curve's extremes are its widest labels.
  const QFontMetricsF metrics(axisFont());
  // For example, a widest text of 61.3 px with padding 6 needs ceil(69.3) = 70 px, which replaces
  // a reserved 50. The texts follow the range, so the plot's left edge can shift when the values
  // do.
  double widest = 0;
  for (double v : {_range.axisMin(), _range.axisMax(), _range.lo, _range.hi})
    widest = std::max(widest, metrics.horizontalAdvance(_options.leftText(v + 0.0)));
  return std::max(_options.leftReserved, std::ceil(widest + _options.leftPadding + 2));
}

double LineChartRenderer::leftStep(const QRectF& area) const {
  const PlotFrame f = frame(area);
  return niceInterval(f.yMax - f.yMin, f.plot.height());
}

std::vector<AxisLabel> LineChartRenderer::leftLabels(const QRectF& area) const {
  std::vector<AxisLabel> out;
  if (!_options.leftText) return out;
  const PlotFrame f = frame(area);
  if (f.plot.height() <= 0) return out;
  const double step = niceInterval(f.yMax - f.yMin, f.plot.height());
  std::vector<double> at = ticksInside(f.yMin, f.yMax, step);
  // Inserted at the front and back, the ends keep the list ascending, which the check for repeated
  // neighbours below relies on.
  if (_options.labelAxisEnds) {
    at.insert(at.begin(), f.yMin);
    at.push_back(f.yMax);
  }
  for (double v : at) {
    // Only the text snaps to an extreme; the label keeps the tick's own position v.
    const auto shown = leftLabelValue(v, f.yMin, f.yMax, step, _range.lo, _range.hi, _options.labelAxisEnds);
    if (!shown) continue;
    const QString text = _options.leftText(*shown + 0.0);
    if (text.isEmpty()) continue;
    // Two neighbours can read the same after snapping or after the text is rounded; the lower one
    // stays.
    if (!out.empty() && out.back().text == text) continue;
    out.push_back({v, text});
  }
  if (_options.labelAxisEnds) out = _withoutOverlaps(std::move(out), area);
  return out;
}

std::vector<AxisLabel> LineChartRenderer::_withoutOverlaps(std::vector<AxisLabel> labels, const QRectF& area) const {
  // The ends and the snapped extremes do not keep the ticks' spacing, and at large or
  // small values their texts crowd each other. Each label takes its place as painted
  // (clamped into the label column): first the axis' ends, then the curve's extremes,
  // then the ticks. An extreme that would touch an end is shown by that end instead
  // (as a tick near an extreme shows it); any other label that would touch a placed one,
  // or repeat its text, gives way.
  const PlotFrame f = frame(area);
  const double h = QFontMetricsF(axisFont()).height();
  const double columnBottom = std::min(f.plot.bottom() + 6, area.bottom());
  // The inner maximum keeps the clamp's upper limit from falling below its lower one when the
  // column is shorter than a label.
  auto topOf = [&](double v) { return std::clamp(f.py(v) - h / 2, area.top(), std::max(area.top(), columnBottom - h)); };
  const QString lo = _options.leftText(_range.lo + 0.0), hi = _options.leftText(_range.hi + 0.0);
  // Exact comparison works because leftLabels inserts yMin and yMax unchanged and the same area
  // gives the same frame here.
  auto isEnd = [&](const AxisLabel& l) { return l.at == f.yMin || l.at == f.yMax; };
  // Extremes are recognised by text, so a tick that snapped to lo or hi counts as one too.
  auto isExtreme = [&](const AxisLabel& l) { return l.text == lo || l.text == hi; };
  auto rank = [&](const AxisLabel& l) { return isEnd(l) ? 0 : isExtreme(l) ? 1 : 2; };
  std::vector<size_t> order(labels.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // A stable sort keeps labels of equal rank in ascending order, so of two crowding ticks the
  // lower one is placed.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rank(labels[a]) < rank(labels[b]); });
  std::vector<char> kept(labels.size(), 0);
  std::vector<size_t> placed;
  for (size_t i : order) {
    const double top = topOf(labels[i].at);
    std::vector<size_t> touched;
    bool repeated = false;
    for (size_t j : placed) {
      // With a text height of 14, labels whose tops are less than 16 px apart touch.
      if (std::abs(topOf(labels[j].at) - top) < h + 2) touched.push_back(j);  // 2 px apart at least
      repeated = repeated || labels[j].text == labels[i].text;
    }
    if (touched.empty() && !repeated) {
      kept[i] = 1;
      // An end takes over an extreme's text only if it is the sole label touched and does not
      // already read as an extreme. With the end at 43.2 and hi at 42, the end then reads 42 in
      // its own place, and later labels reading 42 count as repeats.
      placed.push_back(i);
    } else if (!repeated && isExtreme(labels[i]) && touched.size() == 1 && isEnd(labels[touched[0]]) &&
               !isExtreme(labels[touched[0]])) {
      labels[touched[0]].text = labels[i].text;
    }
  }
  std::vector<AxisLabel> out;
  // Walking the original order, not the ranked one, returns the labels ascending again.
  for (size_t i = 0; i < labels.size(); ++i)
    if (kept[i]) out.push_back(std::move(labels[i]));
  return out;
}

std::vector<AxisLabel> LineChartRenderer::bottomLabels() const {
  std::vector<AxisLabel> out;
  if (!_options.bottomText || _options.bottomReserved <= 0) return out;
  // Only the x range is used here, and it depends on the series' lengths alone, so any area will
  // do.
  const PlotFrame f = frame(QRectF(0, 0, 100, 100));
  size_t longest = 0;
  for (const auto& s : _series) longest = std::max(longest, s.ys.size());
  if (longest == 0) return out;
  // The step comes from the bottomCount option, not from the series' length. With a count of 31
  // and 31 spots the step is 5, and the labels stand at 5 to 25 because 0 and 30 are the ends.
  const int step = bottomLabelInterval(_options.bottomCount);
  for (double x : ticksInside(f.xMin, f.xMax, step)) {
    if (x <= f.xMin || x >= f.xMax) continue;  // none at the axis' ends
    const int position = static_cast<int>(x);
    if (position < 0 || static_cast<size_t>(position) >= longest) continue;
    QString text = _options.bottomText(position);
    if (!text.isEmpty()) out.push_back({x, std::move(text)});
  }
  return out;
}

const std::vector<size_t>& LineChartRenderer::_decimated(size_t series, const PlotFrame& f) const {
  auto& c = _cache[series];
  const int width = static_cast<int>(std::lround(f.plot.width()));
  // Repeated paints at the same rounded width, such as those caused by hover, reuse the selection.
  // The cache is mutable so that the const paint path can fill it.
  if (c.width == width) return c.indices;
  const auto& ys = _shown(series);
  std::vector<double> xs(ys.size());
  for (size_t i = 0; i < ys.size(); ++i) xs[i] = f.px(static_cast<double>(i));
  c.indices = decimateForPainting(xs, ys);
  c.width = width;
  return c.indices;
}

std::optional<int> LineChartRenderer::spotAt(const QRectF& area, QPointF pos) const {
  if (!_options.hover || _series.empty()) return std::nullopt;
  const PlotFrame f = frame(area);
  const auto& ys = _shown(0);
  if (ys.empty() || f.plot.width() <= 0) return std::nullopt;
  // Positions are evenly spaced: the nearest one is found by arithmetic, the 10 px test
  // after it; equivalent to a search over the pixel positions, without building them.
  const double x = f.xAt(pos.x());
  const double nearest = std::clamp(std::round(x), 0.0, static_cast<double>(ys.size() - 1));
  // Where spots are 40 px apart, a pointer 15 px from the nearest one hovers nothing.
  if (std::abs(f.px(nearest) - pos.x()) > 10) return std::nullopt;
  const auto i = static_cast<size_t>(nearest);
  // A gap at the nearest position means no hover; the search does not move on to the next finite
  // spot.
  if (!std::isfinite(ys[i])) return std::nullopt;
  return static_cast<int>(i);
}

std::vector<TooltipLine> LineChartRenderer::tooltipLines() const {
  if (!_hovered || !_options.tooltip || _series.empty()) return {};
  const auto& ys = _shown(0);
  if (static_cast<size_t>(*_hovered) >= ys.size()) return {};
  // Passes the value shown now, so during an animation the tooltip reads the blended number.
  return _options.tooltip(*_hovered, ys[static_cast<size_t>(*_hovered)]);
}

QRectF LineChartRenderer::tooltipRect(const QRectF& area) const {
  const auto lines = tooltipLines();
  // Having lines proves that a spot is hovered and its index is in range, so the lookups below
  // need no checks of their own.
  if (lines.empty()) return {};
  const PlotFrame f = frame(area);
  const auto& ys = _shown(0);
  const QPointF spot(f.px(*_hovered), f.py(ys[static_cast<size_t>(*_hovered)]));
  return placeTooltip(spot, tooltipSize(lines, tooltipFont()), f.plot);
}

// Paints from back to front: grid and zero line, then each series with its area under its line,
// then labels, and last the hover marker and tooltip so that nothing covers them.
void LineChartRenderer::paint(QPainter& p, const QRectF& area) const {
  const PlotFrame f = frame(area);
  if (f.plot.width() <= 0 || f.plot.height() <= 0 || _series.empty()) return;
  bool any = false;
  for (const auto& s : _series) any = any || !s.ys.empty();
  if (!any) return;

  paintHorizontalGrid(p, f, gridStep());
  paintZeroLine(p, f, 1);

  for (size_t s = 0; s < _series.size(); ++s) {
    const auto& series = _series[s];
    const auto& ys = _shown(s);
    if (ys.empty()) continue;
    const auto& picks = _decimated(s, f);
    // A line needs two spots, so a series with a single finite value draws nothing.
    if (picks.size() < 2) continue;
    std::vector<QPointF> spots;
    spots.reserve(picks.size());
    // Only picked spots are joined, so the line runs straight across values that are not finite.
    for (size_t i : picks) spots.emplace_back(f.px(static_cast<double>(i)), f.py(ys[i]));
    // A line of more spots than pixel columns is already one step per pixel: smoothing it
    // would only cost time, and it is drawn the fast way.
    const bool dense = static_cast<double>(ys.size()) > f.plot.width();
    const bool smooth = series.smooth && !dense;
    const QPainterPath path = linePath(spots, smooth);
    if (series.area == LineSeries::Area::zeroSplit)
      paintZeroSplitAreas(p, f, path, spots.front().x(), spots.back().x(), _range.lo, _range.hi, series.areaOpacity);
    else if (series.area == LineSeries::Area::fading)
      paintFadingArea(p, f, path, spots.front().x(), spots.back().x(), series.color, series.areaOpacity);
    const QBrush brush = series.zeroSplitColour ? zeroSplitBrush(f, _range.lo, _range.hi) : QBrush(series.color);
    if (dense)
      strokeDenseLine(p, spots, brush, _options.lineWidth);
    else
      strokeLine(p, path, brush, _options.lineWidth);
  }

  // The column's lower limit is the same as in _withoutOverlaps, which must match for the spacing
  // worked out there to hold as painted.
  if (_options.leftText)
    paintLeftLabels(p, f, leftLabels(area),
                    QRectF(area.left(), area.top(), leftColumnWidth(),
                           std::min(f.plot.bottom() + 6, area.bottom()) - area.top()),
                    _options.leftPadding);
  paintBottomLabels(p, f, bottomLabels(), _options.bottomGap);

  if (_hovered) {
    const auto& ys = _shown(0);
    if (static_cast<size_t>(*_hovered) < ys.size()) {
      const double y = ys[static_cast<size_t>(*_hovered)];
      const QPointF spot(f.px(*_hovered), f.py(y));
      paintHoverMarker(p, f, spot, signColor(y), _options.markerRadius);
      const auto lines = tooltipLines();
      if (!lines.empty()) paintTooltip(p, tooltipRect(area), lines, tooltipFont());
    }
  }
}

// ---- the widget ----

LineChart::LineChart(QWidget* parent) : QWidget(parent) {
  // Without tracking, Qt sends move events only while a button is held, and hover would not work.
  setMouseTracking(true);
  // The widget is its parent, so Qt deletes the animation with it.
  _animation = new QVariantAnimation(this);
  _animation->setDuration(150);
  _animation->setEasingCurve(QEasingCurve::Linear);
  _animation->setStartValue(0.0);
  _animation->setEndValue(1.0);
}

LineChart::~LineChart() = default;

void LineChart::setOptions(LineChartOptions options) {
  _renderer.setOptions(std::move(options));
  update();
}

void LineChart::setSeries(std::vector<LineSeries> series) {
  _animation->stop();
  // Each animated change connects handlers that hold their own start values. Those of the previous
  // change must go first, or both sets would drive the renderer.
  QObject::disconnect(_animation, nullptr, this, nullptr);
  bool sameShape = chartAnimationsEnabled() && !_renderer.series().empty() &&
                   series.size() == _renderer.series().size();
  std::vector<std::vector<double>> from;
  if (sameShape) {
    for (size_t s = 0; s < series.size(); ++s) {
      if (series[s].ys.size() != _renderer.series()[s].ys.size()) sameShape = false;
      // The old values have to be copied now, as the renderer drops them once it gets the new
      // series.
      from.push_back(_renderer.series()[s].ys);
    }
    if (sameShape && from == [&] {
          std::vector<std::vector<double>> to;
          for (const auto& s : series) to.push_back(s.ys);
          return to;
        }())
      sameShape = false;  // nothing moves
  }
  _renderer.setSeries(std::move(series));
  if (sameShape) {
    // Puts the old values back before the next paint, so the new ones do not flash up ahead of the
    // animation.
    _renderer.setProgress(0, from);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this, from](const QVariant& v) {
      _renderer.setProgress(v.toDouble(), from);
      update();
    });
    connect(_animation, &QVariantAnimation::finished, this, [this] {
      // Releases the blend buffers and leaves the renderer on the plain series.
      _renderer.clearProgress();
      update();
    });
    _animation->start();
  }
  update();
}

void LineChart::hoverAt(QPointF pos) {
  const auto spot = _renderer.spotAt(chartArea(), pos);
  // Moves that stay on the same spot, or on none, cause no repaint.
  if (spot == _renderer.hovered()) return;
  _renderer.setHovered(spot);
  update();
}

void LineChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Uses the same area as hoverAt, so the spot found under the pointer is the one drawn there.
  _renderer.paint(p, chartArea());
}

void LineChart::mouseMoveEvent(QMouseEvent* e) { hoverAt(e->position()); }

void LineChart::leaveEvent(QEvent*) {
  // Repaints only if there was a marker to remove.
  if (!_renderer.hovered()) return;
  _renderer.setHovered(std::nullopt);
  update();
}

}  // namespace vp::charts
