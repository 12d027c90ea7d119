/*
 * Splits wins against losses into angle segments or bar rectangles with plain functions, and has
 * three small widgets paint the result. A widget's setter stores the figures and asks for a
 * repaint only when they changed. Its paint event then works the pieces out again from the stored
 * figures, so no geometry is kept between frames. Both round gauges send their segments through
 * the same path builder, which draws a band with rounded corners. Empty input gives a grey track
 * in place of the coloured parts.
 */
#include "presentation/screens/dashboard/gauge_painters.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vp {

namespace {

constexpr double kGaugePaintersPi = std::numbers::pi;

double degrees(double radians) { return radians * 180.0 / kGaugePaintersPi; }

// As y points down, an angle of -π/2 is the top of the circle, 0 the right, π/2 the bottom and π
// the left.
QPointF onCircle(QPointF center, double radius, double angle) {
  return {center.x() + radius * std::cos(angle), center.y() + radius * std::sin(angle)};
}

QRectF circleBox(QPointF center, double radius) {
  return {center.x() - radius, center.y() - radius, 2 * radius, 2 * radius};
}

// Screen angles grow clockwise (y points down); QPainterPath counts degrees anticlockwise.
void arcClockwise(QPainterPath& path, QPointF center, double radius, double from, double sweep) {
  path.arcTo(circleBox(center, radius), -degrees(from), -degrees(sweep));
}

// A circular arc of `radius`, clockwise on screen, from the current point to `to`: the
// shorter of the two arcs through both points (the radius grows when the chord is longer).
void cornerTo(QPainterPath& path, QPointF to, double radius) {
  // The arc starts wherever the path stands, so the caller must have drawn up to the corner's
  // first point.
  const QPointF from = path.currentPosition();
  const QPointF chord = to - from;
  const double d = std::hypot(chord.x(), chord.y());
  // Points that coincide need no corner, and the normal below divides by this distance.
  if (d < 1e-9) return;
  if (radius <= 0) {
    path.lineTo(to);
    return;
  }
  // No circle smaller than half the chord passes through both points; raising the radius to d / 2
  // puts the centre on the chord's middle and makes the arc a half circle.
  const double r = std::max(radius, d / 2);
  const double h = std::sqrt(std::max(0.0, r * r - d * d / 4));
  const QPointF mid = (from + to) / 2;
  const QPointF normal(-chord.y() / d, chord.x() / d);
  // Two circles of radius r pass through both points, one centre on each side of the chord. From
  // (0,0) to (2,0) with r = √2, the first side gives centre (1,1), start angle -3π/4 and a
  // clockwise sweep of π/2, which is taken. The tolerance on π keeps rounding from rejecting both
  // sides when the arc is a half circle.
  for (const double side : {1.0, -1.0}) {
    const QPointF c = mid + normal * (h * side);
    const double a0 = std::atan2(from.y() - c.y(), from.x() - c.x());
    double sweep = std::atan2(to.y() - c.y(), to.x() - c.x()) - a0;
    while (sweep <= 0) sweep += 2 * kGaugePaintersPi;
    while (sweep > 2 * kGaugePaintersPi) sweep -= 2 * kGaugePaintersPi;
    if (sweep <= kGaugePaintersPi + 1e-12) {
      arcClockwise(path, c, r, a0, sweep);
      return;
    }
  }
}

}  // namespace

double chamferCornerRadius(double radius, double endAngle, double halfThickness, double startAngle) {
  const double inner = radius - halfThickness;
  const double c = std::min(halfThickness, (endAngle - startAngle) * inner / 4);
  return std::clamp(c, 0.0, 2.0);
}

QPainterPath buildChamferedArcSegment(QPointF center, double radius, double endAngle, double halfThickness,
                                      double startAngle) {
  const double a0 = startAngle, a1 = endAngle;
  const double ri = radius - halfThickness, ro = radius + halfThickness;
  const double c = chamferCornerRadius(radius, endAngle, halfThickness, startAngle);
  // A corner's length along an edge becomes an angle when divided by that edge's radius: 2 px is
  // 0.042 rad at radius 48 but 0.05 at 40. The radius must therefore be larger than halfThickness.
  const double outerFrom = a0 + c / ro, outerTo = a1 - c / ro;
  const double innerFrom = a1 - c / ri, innerTo = a0 + c / ri;

  QPainterPath path;
  path.moveTo(onCircle(center, ro, outerFrom));
  // The outline runs clockwise along the outer edge, in along the end side, back along the inner
  // edge and out along the start side. Each piece begins where the last one ended, otherwise arcTo
  // would add a joining line.
  arcClockwise(path, center, ro, outerFrom, outerTo - outerFrom);
  cornerTo(path, onCircle(center, ro - c, a1), c);
  path.lineTo(onCircle(center, ri + c, a1));
  cornerTo(path, onCircle(center, ri, innerFrom), c);
  // The negative sweep takes the inner edge back anticlockwise.
  arcClockwise(path, center, ri, innerFrom, -(innerFrom - innerTo));
  cornerTo(path, onCircle(center, ri + c, a0), c);
  path.lineTo(onCircle(center, ro - c, a0));
  cornerTo(path, onCircle(center, ro, outerFrom), c);
  path.closeSubpath();
  return path;
}

// The inputs must be fractions that sum to 1, or the parts won't fill the half circle. For 0.5, 0
// and 0.5 there is one gap, so 3.054 rad are shared: wins run from 3.142 to 4.669 and losses from
// 4.756 to 6.283.
std::vector<ArcSegment> semiGaugeSegments(double wins, double breakEvens, double losses) {
  std::vector<ArcSegment> out;
  if (wins + breakEvens + losses <= 0) return out;
  const std::pair<double, QColor> parts[] = {
      {wins, gauge_colors::win}, {breakEvens, gauge_colors::breakEven}, {losses, gauge_colors::loss}};
  // Only parts above 0 count, so a missing part leaves no gap behind. The sum checked above makes
  // n at least 1.
  int n = 0;
  for (const auto& [f, color] : parts) n += f > 0 ? 1 : 0;
  const double available = kGaugePaintersPi - (n - 1) * kSemiGaugeGap;
  double start = kGaugePaintersPi;
  for (const auto& [f, color] : parts) {
    if (f <= 0) continue;
    const double end = start + f * available;
    out.push_back({start, end, color});
    start = end + kSemiGaugeGap;
  }
  return out;
}

std::vector<ArcSegment> ringSegments(double winFraction, bool hasData) {
  std::vector<ArcSegment> out;
  if (!hasData) return out;
  const double b = winFraction;
  const bool both = b > 0 && b < 1;
  // A closed ring needs two gaps, the second one just before the top. For 0.75 the win part ends
  // at 2.932 and the loss part runs from 3.072 to 4.573, which is 8° short of the top.
  const double available = 2 * kGaugePaintersPi - (both ? 2 * kRingGap : 0);
  const double top = -kGaugePaintersPi / 2;
  const double winEnd = top + b * available;
  if (b > 0) out.push_back({top, winEnd, gauge_colors::win});
  if (b < 1) {
    const double start = winEnd + (both ? kRingGap : 0);
    out.push_back({start, start + (1 - b) * available, gauge_colors::loss});
  }
  return out;
}

std::vector<BarPiece> avgWinLossPieces(double avgWin, double avgLoss, double width, double height) {
  // A loss has to come in as a positive size, since a negative one counts as none.
  const auto clean = [](double v) { return std::isnan(v) || v < 0 ? 0.0 : v; };
  const double win = clean(avgWin), loss = clean(avgLoss);
  if (win == 0 && loss == 0) return {{QRectF(0, 0, width, height), gauge_colors::track}};
  // The lower limit gives a tiny positive average a weight of 1, so the sum divided by below is
  // not 0. Averages of 1000 and more all weigh the same.
  const auto weight = [](double v) { return std::clamp(std::round(v * 1000), 1.0, 1000000.0); };
  const bool both = win > 0 && loss > 0;
  const double free = width - (both ? 4 : 0);
  const double winWeight = win > 0 ? weight(win) : 0, lossWeight = loss > 0 ? weight(loss) : 0;
  // For averages 150 and 50 in a width of 96, 92 px are shared: the win piece takes 69 and the
  // loss piece runs from 73 to 96.
  const double winWidth = free * winWeight / (winWeight + lossWeight);
  std::vector<BarPiece> out;
  if (win > 0) out.push_back({QRectF(0, 0, winWidth, height), gauge_colors::win});
  if (loss > 0) {
    const double x = win > 0 ? winWidth + 4 : 0;
    out.push_back({QRectF(x, 0, width - x, height), gauge_colors::loss});
  }
  return out;
}

GaugeFractions gaugeFractions(long long wins, long long breakEvens, long long losses) {
  // Adding as doubles keeps huge counts from overflowing.
  const double sum = double(wins) + double(breakEvens) + double(losses);
  if (sum <= 0) return {};
  return {double(wins) / sum, double(breakEvens) / sum, double(losses) / sum};
}

// ---- painters ---------------------------------------------------------------------------

SemiGaugePainter::SemiGaugePainter(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("winRateSemiGauge"));
  setFixedSize(96, 52);
}

void SemiGaugePainter::setFractions(GaugeFractions fractions) {
  if (fractions == _fractions) return;
  _fractions = fractions;
  ++_repaintRequests;
  update();
}

void SemiGaugePainter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const double w = width(), h = height();
  const QPointF center(w / 2, h);
  // The radius is that of the band's middle line; taking off the half thickness of 4 keeps the
  // outer edge inside the widget. At 96 × 52 the radius is 44.
  const double r = std::min(w / 2 - 4, h - 4);
  auto segments = semiGaugeSegments(_fractions.wins, _fractions.breakEvens, _fractions.losses);
  if (segments.empty()) segments.push_back({kGaugePaintersPi, 2 * kGaugePaintersPi, gauge_colors::track});
  for (const auto& s : segments)
    p.fillPath(buildChamferedArcSegment(center, r, s.end, kGaugeHalfThickness, s.start), s.color);
}

RingPainter::RingPainter(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("profitFactorRing"));
  setFixedSize(64, 64);
}

void RingPainter::setRing(double winFraction, bool hasData) {
  if (winFraction == _winFraction && hasData == _hasData) return;
  _winFraction = winFraction;
  _hasData = hasData;
  ++_repaintRequests;
  update();
}

void RingPainter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width(), h = height();
  const QPointF center(w / 2, h / 2);
  const double r = std::min(w, h) / 2 - 4;
  const auto segments = ringSegments(_winFraction, _hasData);
  if (segments.empty()) {
    // A pen 8 px wide on the middle line covers the same band as the filled segments.
    p.setPen(QPen(gauge_colors::track, 2 * kGaugeHalfThickness));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(center, r, r);
    return;
  }
  p.setPen(Qt::NoPen);
  for (const auto& s : segments)
    p.fillPath(buildChamferedArcSegment(center, r, s.end, kGaugeHalfThickness, s.start), s.color);
}

AvgWinLossBar::AvgWinLossBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("avgWinLossBar"));
  setFixedSize(96, 8);
}

void AvgWinLossBar::setAverages(double avgWin, double avgLoss) {
  if (avgWin == _avgWin && avgLoss == _avgLoss) return;
  _avgWin = avgWin;
  _avgLoss = avgLoss;
  update();
}

void AvgWinLossBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  for (const auto& piece : avgWinLossPieces(_avgWin, _avgLoss, width(), height())) {
    p.setBrush(piece.color);
    p.drawRoundedRect(piece.rect, 2, 2);
  }
}

}  // namespace vp
