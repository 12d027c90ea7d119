#include "presentation/screens/psyche/psyche_painters.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace vp {

namespace {

constexpr double kPsychePaintersPi = 3.14159265358979323846;

double spokeAngle(int i, int n) { return 2 * kPsychePaintersPi * i / n - kPsychePaintersPi / 2; }

QColor hex(unsigned rgb, double opacity = 1) {
  QColor c(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF));
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

QFont labelFont() {
  QFont f(QStringLiteral("Geist"));
  f.setPointSizeF(10.5 * 72.0 / 96.0);  // 10.5 px
  f.setWeight(QFont::Normal);
  return f;
}

// The ring's square, with round caps and the arc clockwise from 12 o'clock.
void drawArc(QPainter& p, QSizeF size, double fraction, double strokeWidth, const QBrush& brush) {
  const double sweep = ringSweepDegrees(fraction);
  if (sweep <= 0) return;
  const QRectF rect = ringArcRect(size, strokeWidth);
  QPen pen(brush, strokeWidth, Qt::SolidLine, Qt::RoundCap);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  if (sweep >= 360) {
    p.drawEllipse(rect);
  } else {
    // Qt counts angles counter-clockwise from 3 o'clock in 1/16 degrees.
    p.drawArc(rect, 90 * 16, -static_cast<int>(std::lround(sweep * 16)));
  }
  p.restore();
}

QLinearGradient diagonal(const QRectF& square) {
  QLinearGradient g(square.topLeft(), square.bottomRight());
  g.setColorAt(0, ProfileRingPainter::gradientStart());
  g.setColorAt(1, ProfileRingPainter::gradientEnd());
  return g;
}

}  // namespace

double radarRadius(QSizeF size) { return std::min(size.width(), size.height()) / 2 - 34; }

QPointF radarSpokePoint(QPointF centre, double radius, int i, int n, double level) {
  const double a = spokeAngle(i, n);
  return centre + QPointF(std::cos(a), std::sin(a)) * (radius * level);
}

std::vector<QPointF> radarDataPoints(QPointF centre, double radius, const std::vector<std::optional<double>>& values) {
  std::vector<QPointF> out;
  const int n = static_cast<int>(values.size());
  for (int i = 0; i < n; ++i)
    out.push_back(radarSpokePoint(centre, radius, i, n, std::clamp(values[i].value_or(0), 0.0, 100.0) / 100));
  return out;
}

std::optional<int> radarHighlightIndex(const std::vector<std::optional<double>>& values) {
  std::optional<int> best;
  double bestValue = -1;
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] && *values[i] > bestValue) {
      bestValue = *values[i];
      best = static_cast<int>(i);
    }
  return best;
}

QRectF radarLabelRect(QPointF centre, double radius, int i, int n, QSizeF textSize) {
  const double a = spokeAngle(i, n);
  const QPointF anchor = centre + QPointF(std::cos(a), std::sin(a)) * (radius + 16);
  double left = anchor.x() - textSize.width() / 2;
  if (std::cos(a) > 0.3) left = anchor.x();
  else if (std::cos(a) < -0.3) left = anchor.x() - textSize.width();
  return QRectF(QPointF(left, anchor.y() - textSize.height() / 2), textSize);
}

QRectF ringArcRect(QSizeF size, double strokeWidth) {
  const double side = size.width() - strokeWidth;
  return QRectF(size.width() / 2 - side / 2, size.height() / 2 - side / 2, side, side);
}

double ringSweepDegrees(double fraction) {
  if (!std::isfinite(fraction)) return 0;
  return std::clamp(fraction, 0.0, 1.0) * 360;
}

const QStringList& RadarPainter::spokeLabels() {
  static const QStringList labels = {QStringLiteral("Discipline"), QStringLiteral("Composure"),
                                     QStringLiteral("Stability"), QStringLiteral("Focus"),
                                     QStringLiteral("Fear \u2194 Greed")};
  return labels;
}

void RadarPainter::paint(QPainter& p, QSizeF size) const {
  const int n = static_cast<int>(_values.size());
  if (n == 0) return;
  const QPointF c(size.width() / 2, size.height() / 2);
  const double r = radarRadius(size);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);

  for (double level : {0.25, 0.5, 0.75, 1.0}) {
    QPolygonF ring;
    for (int i = 0; i < n; ++i) ring << radarSpokePoint(c, r, i, n, level);
    p.setPen(QPen(level == 1.0 ? hex(0x2A2F37) : hex(0x262A32), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(ring);
  }
  p.setPen(QPen(hex(0x262A32), 1));
  for (int i = 0; i < n; ++i) p.drawLine(c, radarSpokePoint(c, r, i, n, 1.0));

  const bool anyPresent = std::any_of(_values.begin(), _values.end(), [](const auto& v) { return v.has_value(); });
  if (anyPresent) {
    const std::vector<QPointF> points = radarDataPoints(c, r, _values);
    QPainterPath path;
    path.addPolygon(QPolygonF(QVector<QPointF>(points.begin(), points.end())));
    path.closeSubpath();
    p.fillPath(path, hex(0x4D9C76, 0.2));
    p.strokePath(path, QPen(hex(0x5DAB85), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setPen(Qt::NoPen);
    p.setBrush(hex(0x6FB996));
    for (int i = 0; i < n; ++i)
      if (_values[i]) p.drawEllipse(points[i], 3.5, 3.5);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(hex(0x6B6B70));
  p.drawEllipse(c, 3, 3);

  const std::optional<int> top = radarHighlightIndex(_values);
  const QFont font = labelFont();
  const QFontMetricsF metrics(font);
  p.setFont(font);
  for (int i = 0; i < n && i < spokeLabels().size(); ++i) {
    const QString& label = spokeLabels()[i];
    const QSizeF textSize(metrics.horizontalAdvance(label), metrics.height());
    p.setPen(top == i ? hex(0xF5F5F7) : hex(0xD4D4D4));
    p.drawText(radarLabelRect(c, r, i, n, textSize), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
  }
  p.restore();
}

const QColor& ProfileRingPainter::gradientStart() {
  static const QColor c = hex(0x14533B);
  return c;
}
const QColor& ProfileRingPainter::gradientEnd() {
  static const QColor c = hex(0x5DAB85);
  return c;
}

void ProfileRingPainter::paint(QPainter& p, QSizeF size) const {
  drawArc(p, size, _fraction, strokeWidth, diagonal(ringArcRect(size, strokeWidth)));
}

void CompareRingPainter::paint(QPainter& p, QSizeF size) const {
  const QRectF square = ringArcRect(size, strokeWidth);
  drawArc(p, size, _fraction, strokeWidth, _highlighted ? QBrush(diagonal(square)) : QBrush(hex(0x373B45)));
}

}  // namespace vp
