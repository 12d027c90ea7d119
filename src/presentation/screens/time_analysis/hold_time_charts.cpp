/*
 * Draws two hold-time charts: a scatter of trades with a trend line, and paired win and loss bars
 * per slot. The chart classes at the ends of the data path listen to providers, read the current
 * values in _refresh() and hand them to their plot, or show a placeholder when there is nothing to
 * draw. A plot keeps the previous drawn state in _from and blends it with the new one through
 * _progress, so painting, axis labels and hit tests read the shown values rather than the targets.
 * The scatter also counts changes in _changes, which tells whether its pixel positions and its
 * worker-made picture still hold.
 */
#include "presentation/screens/time_analysis/hold_time_charts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>

#include "domain/statistics/statistics_engine.h"
#include "domain/utils/number_formatters.h"
#include "presentation/screens/time_analysis/day_of_week_views.h"
#include "presentation/screens/time_analysis/time_analysis_sections.h"
#include "presentation/screens/time_analysis/time_analysis_texts.h"
#include "presentation/screens/time_analysis/view_placeholder.h"
#include "presentation/widgets/charts/chart_scale.h"
#include "services/platform/worker_pool.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp {

using namespace time_analysis;

namespace {

// Twice the touch radius, so a lookup of 8 px either side of the pointer touches a block of two by
// two buckets at most. A smaller bucket would still work but visit more cells.
constexpr double kBucketPx = 16;
constexpr double kTouchRadius = 8;  // the dot and a little slack around it
constexpr double kTooltipGap = 8;
constexpr int kAnimationMs = 150;

QColor holdTimeChartsWithAlpha(QColor c, double a) {
  c.setAlphaF(static_cast<float>(a));
  return c;
}

bool finite(double v) { return std::isfinite(v); }

double lerp(double from, double to, double t) { return from + (to - from) * t; }

// The 150 ms linear run of a data change; `onProgress` gets 0..1 and 1 at the end.
QVariantAnimation* dataAnimation(QWidget* owner, std::function<void(double)> onProgress) {
  // The owner is the animation's parent and also the context of both connections, so no callback
  // reaches a destroyed widget. The start and end values are set before connecting, so setting
  // them up calls nothing.
  auto* a = new QVariantAnimation(owner);
  a->setStartValue(0.0);
  a->setEndValue(1.0);
  a->setDuration(kAnimationMs);
  a->setEasingCurve(QEasingCurve::Linear);
  QObject::connect(a, &QVariantAnimation::valueChanged, owner,
                   [onProgress](const QVariant& v) { onProgress(v.toDouble()); });
  // Repeats the final value at the end, so a run that completes leaves the owner at exactly 1,
  // which is what its `_progress >= 1` tests look for.
  QObject::connect(a, &QVariantAnimation::finished, owner, [onProgress] { onProgress(1); });
  return a;
}

// One antialiased dot at the device pixel ratio, drawn once per colour and then blitted.
QImage dotSprite(const QColor& color, double dpr) {
  // The side is the dot's diameter of 8 plus one pixel of margin all round for the soft edge,
  // scaled to device pixels: 10 at ratio 1, 20 at ratio 2. It rounds up so that a fractional ratio
  // cannot cut the dot.
  const int side = static_cast<int>(std::ceil((2 * HoldTimeScatterPlot::kDotRadius + 2) * dpr));
  QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  // Has to come before the painter is opened, so that the painter works in logical units and the
  // radius needs no scaling.
  img.setDevicePixelRatio(dpr);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  const double c = side / dpr / 2;
  p.drawEllipse(QPointF(c, c), HoldTimeScatterPlot::kDotRadius, HoldTimeScatterPlot::kDotRadius);
  return img;
}

}  // namespace

// ---- TrendLinePainter ----

std::optional<QLineF> TrendLinePainter::segment(QSizeF size) const {
  // Written as negated comparisons so that a NaN bound fails too. Past this point both ranges have
  // a positive width and the divisions below are defined.
  if (!(maxX > minX) || !(maxY > minY) || !finite(slope) || !finite(intercept)) return std::nullopt;
  const double w = size.width() - leftInset;
  const double h = size.height() - bottomInset;
  if (w <= 0 || h <= 0) return std::nullopt;
  // The line is evaluated at x = 0 and x = maxX, the two ends of the plot. minX takes part in the
  // rejection test further down but not in the pixel mapping.
  const double y0 = intercept;
  const double y1 = slope * maxX + intercept;
  const double c0 = std::clamp(y0, minY, maxY);
  const double c1 = std::clamp(y1, minY, maxY);
  // An end that clamping moved is replaced by the x where the line meets that bound. With slope 2,
  // intercept -30, y range -10..10 and maxX 20, the left end -30 becomes -10 at x = (-10 + 30) / 2
  // = 10, while the right end 10 stays at x = 20. The exact comparison works because clamp returns
  // an inside value unchanged.
  const double x0 = (slope == 0 || c0 == y0) ? 0 : (c0 - intercept) / slope;
  const double x1 = (slope == 0 || c1 == y1) ? maxX : (c1 - intercept) / slope;
  // A flat line outside the range, or a steep one that never crosses it, has no piece.
  if (slope == 0 && c0 != y0) return std::nullopt;
  // A sloped line that stays outside has both ends clamped to the same bound, and the crossing
  // falls off the plot. Slope 1 and intercept 50 with range -10..10 and maxX 20 gives x0 = x1 =
  // -40, which is below minX 0.
  if (x0 > x1 || x1 < minX || x0 > maxX) return std::nullopt;
  auto px = [&](double x) { return x / maxX * w + leftInset; };
  // Pixel y grows downwards, so minY lands on the plot's bottom h and maxY on 0.
  auto py = [&](double y) { return h - (y - minY) / (maxY - minY) * h; };
  return QLineF(px(x0), py(c0), px(x1), py(c1));
}

void TrendLinePainter::paint(QPainter& p, QSizeF size) const {
  const auto line = segment(size);
  if (!line) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  constexpr double width = 1.5;
  QPen pen(holdTimeChartsWithAlpha(tint::grey, 0.5), width);
  // Qt's default square cap would lengthen every dash by half the pen width at both ends and
  // shrink the gaps to 2.5 px.
  pen.setCapStyle(Qt::FlatCap);
  // Qt measures dashes in pen widths: 6 px on, 4 px off.
  pen.setDashPattern({6 / width, 4 / width});
  pen.setDashOffset(0);
  p.setPen(pen);
  p.drawLine(*line);
  p.restore();
}

bool TrendLinePainter::shouldRepaint(const TrendLinePainter& previous) const {
  return slope != previous.slope || intercept != previous.intercept;
}

// ---- HoldTimeScatterPlot ----

HoldTimeScatterPlot::HoldTimeScatterPlot(QWidget* parent) : QWidget(parent) {
  // Without tracking, Qt sends move events only while a button is held, and hovering would find
  // nothing.
  setMouseTracking(true);
  setFixedHeight(static_cast<int>(kHeight));
  setMinimumWidth(0);
  _animation = dataAnimation(this, [this](double t) {
    _progress = t;
    // Each step moves the dots, so the cached pixels and buckets must count as stale or painting
    // and hit tests would use the previous step's places.
    ++_changes;
    update();
  });
}

QPointF HoldTimeScatterPlot::shownValue(size_t i) const {
  if (i >= _points->size()) return {};
  const QPointF to((*_points)[i].holdMinutes, yVal((*_points)[i]));
  // Goes straight to the target when no run is on, when there is no start place for this index, or
  // when the target is not finite; _layoutDots() then parks such a dot off the chart. Otherwise a
  // dot going from 10 to 30 minutes stands at 15 when _progress is 0.25.
  if (_progress >= 1 || i >= _from.size() || !finite(to.x()) || !finite(to.y())) return to;
  return {lerp(_from[i].x(), to.x(), _progress), lerp(_from[i].y(), to.y(), _progress)};
}

// Blends the range with the same progress as the dots, so the axis and the dots arrive together.
double HoldTimeScatterPlot::_shownMaxX() const {
  return _progress >= 1 || _from.empty() ? _maxX : lerp(_fromMaxX, _maxX, _progress);
}

double HoldTimeScatterPlot::_shownY() const {
  return _progress >= 1 || _from.empty() ? _y : lerp(_fromY, _y, _progress);
}

// The trade's result decides the colour first. When it is none of the three known kinds, the sign
// of y decides and the dot is fainter; a y of 0 then takes the loss colour.
QColor HoldTimeScatterPlot::_dotColor(const SharedText& result, double y) {
  if (StatisticsEngine::isWinResult(result)) return holdTimeChartsWithAlpha(tint::gain, 0.75);
  if (StatisticsEngine::isLossResult(result)) return holdTimeChartsWithAlpha(tint::loss, 0.75);
  if (StatisticsEngine::isBreakEvenResult(result)) return holdTimeChartsWithAlpha(QColor(0xF5, 0xC8, 0x42), 0.85);
  return holdTimeChartsWithAlpha(y > 0 ? tint::gain : tint::loss, 0.55);
}

void HoldTimeScatterPlot::setData(std::vector<HoldTimePoint> points, TrendLine trend, bool money,
                                  std::optional<std::string> currency) {
  // The same number of dots travel from where they are drawn now to their new places.
  std::vector<QPointF> from;
  // The drawn ranges and places must be taken before anything below is overwritten, since they
  // depend on the old points, metric and progress. A call in the middle of a run therefore starts
  // from where the dots are at that moment, not from their old targets.
  const double fromMaxX = _shownMaxX(), fromY = _shownY();
  // Dots are paired by index, not by trade: dot i starts where the old dot i was. A widget that is
  // not visible, or a different count, leaves `from` empty and skips the animation.
  if (isVisible() && !_points->empty() && points.size() == _points->size()) {
    from.reserve(_points->size());
    for (size_t i = 0; i < _points->size(); ++i) {
      const QPointF v = shownValue(i);
      // A place that is not finite cannot be blended, so such a dot starts from the origin.
      from.push_back(finite(v.x()) && finite(v.y()) ? v : QPointF(0, 0));
    }
  }
  _animation->stop();
  // A new vector replaces the old one instead of being edited in place, because a worker may still
  // be reading the old one through its own shared pointer.
  _points = std::make_shared<const std::vector<HoldTimePoint>>(std::move(points));
  _trend = trend;
  _money = money;
  _currency = std::move(currency);
  double maxHold = 0, maxAbs = 0;
  // Starting at plus and minus infinity lets the first finite value set both bounds. If there is
  // none, _lo stays infinite and the check after the loop sets both to 0.
  _lo = std::numeric_limits<double>::infinity();
  _hi = -_lo;
  for (const auto& p : *_points) {
    // The hold counts towards the x range even if the point's value is not finite and is skipped
    // just below.
    if (finite(p.holdMinutes)) maxHold = std::max(maxHold, p.holdMinutes);
    const double y = yVal(p);
    if (!finite(y)) continue;
    maxAbs = std::max(maxAbs, std::abs(y));
    _lo = std::min(_lo, y);
    _hi = std::max(_hi, y);
  }
  if (!finite(_lo)) _lo = _hi = 0;
  // Collapsed ranges (every hold 0, every value 0) widen to 0..1 and −1..1 so the mapping
  // never divides by zero.
  _maxX = maxHold > 0 ? 1.1 * maxHold : 1;
  // The y axis runs from -_y to _y, which keeps 0 at mid-height. A largest absolute value of 200
  // gives -230..230.
  _y = maxAbs > 0 ? 1.15 * maxAbs : 1;
  _from = std::move(from);
  _fromMaxX = fromMaxX;
  _fromY = fromY;
  _progress = _from.empty() ? 1 : 0;
  // The hovered index belongs to the old set and could name another trade, or none, in the new
  // one.
  _hover.reset();
  // Comes after the points, ranges and progress are set, and marks both the laid-out pixels and
  // the worker's picture as out of date.
  ++_changes;
  if (!_from.empty()) _animation->start();
  update();
}

// Built from the shown ranges, so during a run the frame changes with each step. Sizes are held at
// 0 or more for a widget smaller than its insets.
charts::PlotFrame HoldTimeScatterPlot::frame() const {
  charts::PlotFrame f;
  f.plot = QRectF(leftInset(), 0, std::max(0.0, width() - leftInset()), std::max(0.0, height() - kBottomInset));
  f.xMin = 0;
  f.xMax = _shownMaxX();
  f.yMin = -_shownY();
  f.yMax = _shownY();
  return f;
}

double HoldTimeScatterPlot::interval() const {
  return charts::niceInterval(2 * _shownY(), std::max(0.0, height() - kBottomInset));
}

std::vector<charts::AxisLabel> HoldTimeScatterPlot::leftLabels() const {
  std::vector<charts::AxisLabel> out;
  if (_points->empty()) return out;
  const double step = interval();
  const double y = _shownY();
  const std::string asset = _currency.value_or("");
  for (double tick : charts::ticksInside(-y, y, step)) {
    // The label stands at the tick but prints the value handed back, which is chosen with the
    // data's own smallest and largest values at hand. No value leaves the tick without a label.
    const auto v = scatterLeftLabelValue(tick, -y, y, step, _lo, _hi);
    if (!v) continue;
    const std::string text = _money ? formatMoneyAxis(*v, asset) : formatRAxisLabel(*v);
    out.push_back({tick, QString::fromStdString(text)});
  }
  return out;
}

std::vector<charts::AxisLabel> HoldTimeScatterPlot::bottomLabels() const {
  std::vector<charts::AxisLabel> out;
  if (_points->empty()) return out;
  const double maxX = _shownMaxX();
  const double step = charts::niceInterval(maxX, std::max(0.0, width() - leftInset()), 60);
  const double eps = maxX * 1e-9;
  for (double tick : charts::ticksInside(0, maxX, step)) {
    // Leaves the right end of the axis unlabelled. The tolerance follows the range, about
    // 0.0000001 for a maxX of 110, so rounding in the tick does not defeat the comparison.
    if (std::abs(tick - maxX) <= eps) continue;
    out.push_back({tick, wholeMinutesLabel(tick)});
  }
  return out;
}

// Fewer than two points give no line. The slope and intercept switch to the new data at once,
// while the ranges passed here still travel, so the line shifts with the axes during a run.
std::optional<TrendLinePainter> HoldTimeScatterPlot::trendPainter() const {
  if (_points->size() < 2) return std::nullopt;
  return TrendLinePainter{_trend.slope,  _trend.intercept, 0,           _shownMaxX(),
                          -_shownY(),    _shownY(),        leftInset(), kBottomInset};
}

void HoldTimeScatterPlot::_layoutDots() const {
  // The rule behind this cache is that whatever moves a dot on screen must raise _changes. That
  // counter starts at 1 and _laidOut at 0, so the first call does the work.
  if (_laidOut == _changes) return;
  _laidOut = _changes;
  const auto f = frame();
  _pixels.resize(_points->size());
  const double w = std::max(1.0, static_cast<double>(width()));
  const double h = std::max(1.0, static_cast<double>(height()));
  // The extra column takes dots lying exactly on the far edge: a width of 320 fills columns 0 to
  // 19, and x = 320 falls in column 20. The rows work the same way.
  _cols = static_cast<int>(std::ceil(w / kBucketPx)) + 1;
  _rows = static_cast<int>(std::ceil(h / kBucketPx)) + 1;
  _buckets.assign(static_cast<size_t>(_cols) * static_cast<size_t>(_rows), {});
  for (size_t i = 0; i < _points->size(); ++i) {
    const QPointF v = shownValue(i);
    QPointF px(f.px(v.x()), f.py(v.y()));
    // A dot without a finite place is parked far to the left, where paintDotsAt() skips it.
    // Divided by the bucket size, the value still fits an int, which a NaN or infinity would not.
    if (!finite(px.x()) || !finite(px.y())) px = QPointF(-1e9, -1e9);
    _pixels[i] = px;
    const int c = static_cast<int>(std::floor(px.x() / kBucketPx));
    const int r = static_cast<int>(std::floor(px.y() / kBucketPx));
    // A dot outside the grid keeps its pixel entry but gets no bucket, so the pointer cannot find
    // it.
    if (c < 0 || r < 0 || c >= _cols || r >= _rows) continue;
    _buckets[static_cast<size_t>(r) * static_cast<size_t>(_cols) + static_cast<size_t>(c)].push_back(
        static_cast<uint32_t>(i));
  }
}

QPointF HoldTimeScatterPlot::dotCenter(size_t i) const {
  _layoutDots();
  return i < _pixels.size() ? _pixels[i] : QPointF();
}

std::optional<size_t> HoldTimeScatterPlot::pointAt(QPointF pos) const {
  _layoutDots();
  if (_points->empty() || _cols == 0) return std::nullopt;
  // The range of cells covers the touch circle's bounding square. At x = 40 it runs from floor(32
  // / 16) = 2 to floor(48 / 16) = 3. The loops below cut it to the grid, so a position outside the
  // widget does no harm.
  const int c0 = static_cast<int>(std::floor((pos.x() - kTouchRadius) / kBucketPx));
  const int c1 = static_cast<int>(std::floor((pos.x() + kTouchRadius) / kBucketPx));
  const int r0 = static_cast<int>(std::floor((pos.y() - kTouchRadius) / kBucketPx));
  const int r1 = static_cast<int>(std::floor((pos.y() + kTouchRadius) / kBucketPx));
  std::optional<size_t> best;
  // Distances are compared squared, which spares a square root per dot. A dot exactly 8 px away
  // still counts, because a tie is accepted while nothing has been found.
  double bestD = kTouchRadius * kTouchRadius;
  for (int r = std::max(0, r0); r <= std::min(_rows - 1, r1); ++r) {
    for (int c = std::max(0, c0); c <= std::min(_cols - 1, c1); ++c) {
      for (uint32_t i : _buckets[static_cast<size_t>(r) * static_cast<size_t>(_cols) + static_cast<size_t>(c)]) {
        const QPointF d = _pixels[i] - pos;
        const double dd = d.x() * d.x() + d.y() * d.y();
        // Ties go to the later dot, the one painted on top.
        if (dd < bestD || (dd == bestD && (!best || i > *best))) {
          bestD = dd;
          best = i;
        }
      }
    }
  }
  return best;
}

QString HoldTimeScatterPlot::tooltipText(size_t i) const {
  if (i >= _points->size()) return {};
  const auto& p = (*_points)[i];
  const double y = yVal(p);
  QString value;
  if (_money) {
    value = QString::fromStdString(formatMoneyFull(_currency.value_or(""), y));
  } else {
    // Zero and positive values get an explicit plus; a negative number brings its own minus sign.
    value = (y >= 0 ? QStringLiteral("+") : QString()) + QString::fromStdString(stripTrailingZeros(2, y)) +
            QStringLiteral("R");
  }
  return wholeMinutesLabel(p.holdMinutes) + QStringLiteral("  |  ") + value;
}

QRectF HoldTimeScatterPlot::tooltipBox(size_t i) const {
  const std::vector<charts::TooltipLine> lines = {{tooltipText(i)}};
  const QSizeF size = charts::tooltipSize(lines, charts::tooltipFont());
  // dotCenter() lays the dots out if needed, so the box is right even when the dots themselves
  // came from the worker's picture.
  const QPointF c = dotCenter(i);
  // Centred over the dot and left where it falls, even past the chart's edge.
  return QRectF(c.x() - size.width() / 2, c.y() - kTooltipGap - size.height(), size.width(), size.height());
}

void HoldTimeScatterPlot::hoverAt(QPointF pos) {
  const auto hit = pointAt(pos);
  // Moves that stay on the same dot, or on empty ground, stop here and cause no repaint.
  if (hit == _hover) return;
  _hover = hit;
  update();
}

namespace {

// The dots at `pixels`, each blitted from its colour's sprite, clipped to the plot.
void paintDotsAt(QPainter& p, const std::vector<QPointF>& pixels, const std::vector<QColor>& colors, double dpr,
                 const QRectF& clip) {
  // A plain list searched from the front is enough, since _dotColor() yields at most five colours:
  // three by result and two by sign.
  std::vector<std::pair<QRgb, QImage>> sprites;
  auto spriteFor = [&](const QColor& c) -> const QImage& {
    const QRgb key = c.rgba();
    for (const auto& s : sprites)
      if (s.first == key) return s.second;
    sprites.emplace_back(key, dotSprite(c, dpr));
    return sprites.back().second;
  };
  // Shifts the sprite by half its logical side, 5 px, to bring its middle over the dot's place.
  const double half = (2 * HoldTimeScatterPlot::kDotRadius + 2) / 2;
  p.save();
  p.setClipRect(clip);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const QPointF& px = pixels[i];
    if (px.x() < -1e8) continue;
    p.drawImage(QPointF(px.x() - half, px.y() - half), spriteFor(colors[i]));
  }
  p.restore();
}

}  // namespace

// Static and given the metric as an argument, so the worker can call it without touching the
// widget.
std::vector<QColor> HoldTimeScatterPlot::_dotColorsOf(const std::vector<HoldTimePoint>& points, bool money) {
  std::vector<QColor> colors(points.size());
  for (size_t i = 0; i < points.size(); ++i)
    colors[i] = _dotColor(points[i].tradeResult, money ? points[i].pnlNet : points[i].rValue);
  return colors;
}

// The plot's width and a dot's radius either side: a dot at an edge shows whole.
QRectF HoldTimeScatterPlot::_dotsClip() const {
  const auto f = frame();
  return QRectF(f.plot.left() - kDotRadius, 0, f.plot.width() + 2 * kDotRadius, height());
}

void HoldTimeScatterPlot::_paintDots(QPainter& p) {
  const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // Relies on _layoutDots() having run for the current points: pixels and colours are matched by
  // index and must have the same length.
  paintDotsAt(p, _pixels, _dotColorsOf(*_points, _money), dpr, _dotsClip());
}

// Paints the dots directly whatever their number, so the result is complete when the call returns.
void HoldTimeScatterPlot::paintChart(QPainter& p) { _paint(p, false); }

void HoldTimeScatterPlot::_paint(QPainter& p, bool dotsFromPicture) {
  // The picture's worker places its dots itself: laying out 200,000 of them here (with their
  // colours) was most of a 35-45 ms turn of the hub's first visit. A hover lays them out when
  // it needs them.
  if (!dotsFromPicture) _layoutDots();
  const auto f = frame();
  p.setRenderHint(QPainter::Antialiasing);
  // Horizontal grid only; the line at 0 stronger.
  const double step = interval();
  const double shownY = _shownY();
  for (double tick : charts::ticksInside(-shownY, shownY, step)) {
    // A tick reached by adding steps may miss 0 by a rounding error, so a tolerance scaled to the
    // range picks the stronger line.
    const bool zero = std::abs(tick) <= shownY * 1e-9;
    p.setPen(QPen(zero ? charts::palette::grid : holdTimeChartsWithAlpha(charts::palette::grid, 0.3), zero ? 1.5 : 1));
    const double y = f.py(tick);
    p.drawLine(QPointF(f.plot.left(), y), QPointF(f.plot.right(), y));
  }

  if (!dotsFromPicture) {
    _paintDots(p);
  } else {
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The picture is used only if it was made for this very change, size and pixel ratio. A stale
    // one is not drawn, as its dots would disagree with the axes.
    if (_dotsChange == _changes && _dotsSize == size() && _dotsRatio == dpr && !_dots.isNull()) {
      p.drawImage(QPointF(0, 0), _dots);
    } else if (!_dotsPending) {
      // One job runs at a time. Paints that come meanwhile, such as those of a hover, must not
      // queue more of them.
      _dotsPending = true;
      const QRectF clip = _dotsClip();
      // The widget may be destroyed while the job runs. The worker just carries this pointer along
      // and works on its own copies of the frame, clip and size and on the shared points.
      QPointer<HoldTimeScatterPlot> self(this);
      // Not moving: each dot sits at its point's value, as shownValue() gives it.
      vp::workerPool().start([self, points = _points, money = _money, f, clip, layout = _changes, logical = size(),
                              dpr] {
        std::vector<QPointF> pixels(points->size());
        for (size_t i = 0; i < points->size(); ++i) {
          const HoldTimePoint& point = (*points)[i];
          const QPointF px(f.px(point.holdMinutes), f.py(money ? point.pnlNet : point.rValue));
          pixels[i] = finite(px.x()) && finite(px.y()) ? px : QPointF(-1e9, -1e9);
        }
        const std::vector<QColor> colors = _dotColorsOf(*points, money);
        // Sized in device pixels: 320 by 220 at ratio 1.5 makes 480 by 330. With the ratio set,
        // the painter below still uses logical coordinates.
        QImage picture((QSizeF(logical) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        {
          // The inner scope ends the painter before the picture is moved away; an image must not
          // go while a painter is still active on it.
          QPainter painter(&picture);
          painter.setRenderHint(QPainter::Antialiasing);
          paintDotsAt(painter, pixels, colors, dpr, clip);
        }
        // Widgets may be touched only on the GUI thread, so the result is queued to the
        // application object, which lives there and does not depend on the widget still existing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, picture = std::move(picture), layout, logical, dpr]() mutable {
              if (!self) return;
              self->_dotsPending = false;
              self->_dots = std::move(picture);
              // Stamped with the change the job started from, not the current one. If the data or
              // size moved on meanwhile, the repaint requested below finds a mismatch and starts a
              // new job.
              self->_dotsChange = layout;
              self->_dotsSize = logical;
              self->_dotsRatio = dpr;
              self->update();
            },
            Qt::QueuedConnection);
      });
    }
  }

  charts::paintLeftLabels(p, f, leftLabels(), QRectF(0, 0, f.plot.left(), f.plot.bottom()), 6);
  charts::paintBottomLabels(p, f, bottomLabels(), 4);

  if (const auto trend = trendPainter()) trend->paint(p, QSizeF(size()));

  // Painted last, so the tooltip lies over the dots, labels and trend line.
  if (_hover && *_hover < _points->size()) {
    const std::vector<charts::TooltipLine> lines = {{tooltipText(*_hover)}};
    charts::paintTooltip(p, tooltipBox(*_hover), lines, charts::tooltipFont());
  }
}

void HoldTimeScatterPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // While the dots move (150 ms) each frame has its own: painted here, as a picture would
  // come too late.
  _paint(p, _points->size() >= kDotsOnWorkerFrom && !animating());
}

// Pixel places and the picture both depend on the size. Qt repaints after a resize, and that paint
// rebuilds them.
void HoldTimeScatterPlot::resizeEvent(QResizeEvent*) { ++_changes; }

void HoldTimeScatterPlot::mouseMoveEvent(QMouseEvent* e) { hoverAt(e->position()); }

void HoldTimeScatterPlot::leaveEvent(QEvent*) {
  if (!_hover) return;
  _hover.reset();
  update();
}

// ---- HoldTimeScatterChart ----

HoldTimeScatterChart::HoldTimeScatterChart(state::ProviderContainer& container, QWidget* parent)
    : LegendChartFrame(QStringLiteral("scatter_plot"), QStringLiteral("No scatter data"), new HoldTimeScatterPlot,
                       {{tint::gain, QStringLiteral("Win")},
                        {QColor(0xF5, 0xC8, 0x42), QStringLiteral("Break-even")},
                        {tint::loss, QStringLiteral("Loss")}},
                       true, parent),
      _container(container),
      _plot(findChild<HoldTimeScatterPlot*>()) {
  // The plot is created in the base class's argument list and found again with findChild(), which
  // needs the base to have placed it under this widget by the time _plot is initialised.
  auto refresh = [this](const auto&) { _refresh(); };
  _subscriptions.push_back(_container.listen(state::holdTimeScatterProvider, refresh));
  _subscriptions.push_back(_container.listen(state::timeAnalysisMetricModeProvider, refresh));
  _subscriptions.push_back(_container.listen(state::activeCurrencySymbolProvider, refresh));
  // Fills the chart from the values as they stand now; later changes come through the listeners.
  _refresh();
}

// Whichever provider changed, all three values are read again, so the points, metric and currency
// passed on belong to the same moment.
void HoldTimeScatterChart::_refresh() {
  const auto& data = _container.read(state::holdTimeScatterProvider);
  if (data.points.empty()) {
    showPlaceholder();
    return;
  }
  const bool money = _container.read(state::timeAnalysisMetricModeProvider) == MetricMode::pnl;
  const auto currency = _container.read(state::activeCurrencySymbolProvider);
  showCurrency(money, currency);
  // The points are copied here, so the plot keeps its own set, independent of the provider's.
  _plot->setData(data.points, data.trend, money, currency);
  showChart();
}

// ---- TradeDurationPlot ----

TradeDurationPlot::TradeDurationPlot(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setFixedHeight(static_cast<int>(kHeight));
  _animation = dataAnimation(this, [this](double t) {
    // Needs no change counter as the scatter does: bar rectangles are worked out anew for each
    // paint and hit test.
    _progress = t;
    update();
  });
}

double TradeDurationPlot::shownMinutes(int slot, int which) const {
  if (slot < 0 || slot >= static_cast<int>(_slots.size())) return 0;
  const auto& s = _slots[static_cast<size_t>(slot)];
  const double raw = which == 0 ? s.avgWinHoldMinutes : s.avgLossHoldMinutes;
  // An average that is not finite, or is negative, counts as 0 and gives a bar without height.
  const double to = finite(raw) ? std::max(0.0, raw) : 0;
  // With a start height known, the bar is on its way: from 20 to 50 minutes it stands at 35 when
  // _progress is 0.5.
  if (_progress >= 1 || static_cast<size_t>(slot) >= _from.size()) return to;
  const auto& f = _from[static_cast<size_t>(slot)];
  return lerp(which == 0 ? f.first : f.second, to, _progress);
}

double TradeDurationPlot::_shownTop() const {
  return _progress >= 1 || _from.empty() ? _top : lerp(_fromTop, _top, _progress);
}

void TradeDurationPlot::setSlots(std::vector<HoldTimeSlotMetrics> slotList) {
  // As many slots again: each bar grows or shrinks from its drawn height.
  std::vector<std::pair<double, double>> from;
  // Read before the slots are replaced, for the same reason as in the scatter: the start heights
  // come from the old slots and progress. Bars are paired by position, not by label.
  const double fromTop = _shownTop();
  if (isVisible() && !_slots.empty() && slotList.size() == _slots.size())
    for (int i = 0; i < static_cast<int>(_slots.size()); ++i) from.emplace_back(shownMinutes(i, 0), shownMinutes(i, 1));
  _animation->stop();
  _slots = std::move(slotList);
  // Starts at 0, so negative averages never set the range. A longest mean of 40 minutes gives an
  // axis up to 46.
  _m = 0;
  for (const auto& s : _slots) {
    if (finite(s.avgWinHoldMinutes)) _m = std::max(_m, s.avgWinHoldMinutes);
    if (finite(s.avgLossHoldMinutes)) _m = std::max(_m, s.avgLossHoldMinutes);
  }
  // Every average 0: the axis runs 0..1 instead of collapsing.
  _top = _m > 0 ? 1.15 * _m : 1;
  _from = std::move(from);
  _fromTop = fromTop;
  _progress = _from.empty() ? 1 : 0;
  _hover.reset();
  if (!_from.empty()) _animation->start();
  update();
}

charts::PlotFrame TradeDurationPlot::frame() const {
  charts::PlotFrame f;
  f.plot = QRectF(kLeftInset, 0, std::max(0.0, width() - kLeftInset), std::max(0.0, height() - kBottomInset));
  // A slot is one unit wide and centred on its index. Four slots span -0.5..3.5, so in a plot 400
  // px wide each takes 100 px and the first is centred 50 px in. With no slots the span is still
  // one unit, never zero or negative.
  f.xMin = -0.5;
  f.xMax = std::max(0.5, static_cast<double>(_slots.size()) - 0.5);
  f.yMin = 0;
  f.yMax = _shownTop();
  return f;
}

double TradeDurationPlot::interval() const {
  return charts::niceInterval(_shownTop(), std::max(0.0, height() - kBottomInset));
}

std::vector<charts::AxisLabel> TradeDurationPlot::leftLabels() const {
  std::vector<charts::AxisLabel> out;
  const double step = interval();
  const double top = _shownTop();
  for (double tick : charts::ticksInside(0, top, step)) {
    // Receives the longest mean as well as the axis top, and may return nothing, in which case the
    // tick has no label.
    const auto v = durationLeftLabelValue(tick, top, step, _m);
    if (v) out.push_back({tick, wholeMinutesLabel(*v)});
  }
  return out;
}

std::vector<charts::AxisLabel> TradeDurationPlot::bottomLabels() const {
  std::vector<charts::AxisLabel> out;
  const int n = static_cast<int>(_slots.size());
  for (int i = 0; i < n; ++i)
    if (durationSlotLabelShown(i, n))
      out.push_back({static_cast<double>(i), QString::fromStdString(_slots[static_cast<size_t>(i)].label)});
  return out;
}

QRectF TradeDurationPlot::barRect(int slot, int which) const {
  if (slot < 0 || slot >= static_cast<int>(_slots.size())) return {};
  const auto f = frame();
  // The centres lie (14 + 4) / 2 = 9 px either side of the slot's middle, so the winners' bar
  // covers -16..-2 and the losers' 2..16.
  const double cx = f.px(slot) + (which == 0 ? -1 : 1) * (kBarWidth + kBarGap) / 2;
  const double top = f.py(shownMinutes(slot, which));
  return QRectF(cx - kBarWidth / 2, top, kBarWidth, f.plot.bottom() - top);
}

std::optional<TradeDurationPlot::Hit> TradeDurationPlot::barAt(QPointF pos) const {
  // The slack makes a bar without height reachable through a strip 8 px tall at the base line. It
  // also makes the two bars of a slot overlap in the gap between them, where the winners' bar is
  // tested first and wins.
  constexpr double slack = 4;
  for (int i = 0; i < static_cast<int>(_slots.size()); ++i)
    for (int which = 0; which < 2; ++which)
      if (barRect(i, which).adjusted(-slack, -slack, slack, slack).contains(pos)) return Hit{i, which};
  return std::nullopt;
}

QStringList TradeDurationPlot::tooltip(Hit hit) const {
  if (hit.slot < 0 || hit.slot >= static_cast<int>(_slots.size())) return {};
  const auto& s = _slots[static_cast<size_t>(hit.slot)];
  // Shows the slot's own average, not the height drawn so far, so the text does not change while a
  // bar is still growing.
  const double v = hit.which == 0 ? s.avgWinHoldMinutes : s.avgLossHoldMinutes;
  return {QString::fromStdString(s.label),
          (hit.which == 0 ? QStringLiteral("Wins") : QStringLiteral("Losses")) + QStringLiteral(": ") +
              wholeMinutesLabel(v)};
}

void TradeDurationPlot::hoverAt(QPointF pos) {
  const auto hit = barAt(pos);
  if (hit == _hover) return;
  _hover = hit;
  update();
}

void TradeDurationPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto f = frame();
  p.setPen(QPen(holdTimeChartsWithAlpha(charts::palette::grid, 0.4), 1));
  for (double tick : charts::ticksInside(0, _shownTop(), interval())) {
    const double y = f.py(tick);
    p.drawLine(QPointF(f.plot.left(), y), QPointF(f.plot.right(), y));
  }
  p.setPen(Qt::NoPen);
  for (int i = 0; i < static_cast<int>(_slots.size()); ++i) {
    for (int which = 0; which < 2; ++which) {
      const QRectF r = barRect(i, which);
      // Nothing to fill for a bar of height 0, though barAt() still finds it.
      if (r.height() <= 0) continue;
      p.setBrush(holdTimeChartsWithAlpha(which == 0 ? tint::gain : tint::loss, 0.8));
      p.drawPath(charts::roundedBarPath(r, true, 3));
    }
  }
  charts::paintLeftLabels(p, f, leftLabels(), QRectF(0, 0, kLeftInset, f.plot.bottom()), 6);
  charts::paintBottomLabels(p, f, bottomLabels(), 6);
  if (_hover) {
    std::vector<charts::TooltipLine> lines;
    for (const auto& line : tooltip(*_hover)) lines.push_back({line});
    const QFont font = charts::tooltipFont();
    // Uses the bar as drawn now, so the tooltip follows its top during a run. Unlike the scatter's
    // box, its place is worked out with the widget's rectangle given.
    const QRectF bar = barRect(_hover->slot, _hover->which);
    const QRectF box =
        charts::placeTooltip(QPointF(bar.center().x(), bar.top()), charts::tooltipSize(lines, font), QRectF(rect()), 16);
    charts::paintTooltip(p, box, lines, font);
  }
}

void TradeDurationPlot::mouseMoveEvent(QMouseEvent* e) { hoverAt(e->position()); }

void TradeDurationPlot::leaveEvent(QEvent*) {
  if (!_hover) return;
  _hover.reset();
  update();
}

// ---- TradeDurationChart ----

TradeDurationChart::TradeDurationChart(state::ProviderContainer& container, QWidget* parent)
    : LegendChartFrame(QStringLiteral("timer"), QStringLiteral("No hold time data"), new TradeDurationPlot,
                       {{tint::gain, QStringLiteral("Wins")}, {tint::loss, QStringLiteral("Losses")}}, false, parent),
      _container(container),
      _plot(findChild<TradeDurationPlot*>()) {
  _subscriptions.push_back(_container.listen(state::holdTimeBySlotProvider, [this](const auto&) { _refresh(); }));
  _refresh();
}

void TradeDurationChart::_refresh() {
  const auto& slotList = _container.read(state::holdTimeBySlotProvider);
  // With no slots the plot is left as it was and the placeholder takes over; the next non-empty
  // list replaces the old bars.
  if (slotList.empty()) {
    showPlaceholder();
    return;
  }
  _plot->setSlots(slotList);
  showChart();
}

}  // namespace vp
