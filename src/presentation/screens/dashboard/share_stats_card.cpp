#include "presentation/screens/dashboard/share_stats_card.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "presentation/screens/connections/rithmic_attribution_strip.h"
#include "presentation/screens/dashboard/share_stats_card_rules.h"
#include "presentation/screens/trades/widgets/share_card_common.h"
#include "presentation/screens/trades/widgets/share_trade_card_rules.h"

namespace vp {

namespace {

double shareStatsCardLineHeight(const QFont& f) { return QFontMetricsF(f).height(); }

}  // namespace

std::vector<double> statsCurveYs(const std::vector<EquityCurvePoint>& points, double height, bool moneyCurve) {
  std::vector<double> ys;
  if (points.size() < 2) return ys;
  const auto value = [&](const EquityCurvePoint& p) { return moneyCurve ? p.cumulativePnl : p.cumulativeR; };
  double lo = value(points[0]), hi = lo;
  for (const auto& p : points) {
    lo = std::min(lo, value(p));
    hi = std::max(hi, value(p));
  }
  const double usable = height - 16;
  for (const auto& p : points)
    ys.push_back(hi == lo ? usable / 2 + 8 : (height - 8) - (value(p) - lo) / (hi - lo) * usable);
  return ys;
}

void paintStatsEquityCurve(QPainter& p, const QRectF& area, const std::vector<EquityCurvePoint>& points,
                           const QColor& accent, bool moneyCurve) {
  const auto ys = statsCurveYs(points, area.height(), moneyCurve);
  if (ys.empty()) return;
  const double n = static_cast<double>(ys.size());
  QPainterPath line;
  for (size_t i = 0; i < ys.size(); ++i) {
    const QPointF pt(area.left() + i / (n - 1) * area.width(), area.top() + ys[i]);
    if (i == 0)
      line.moveTo(pt);
    else
      line.lineTo(pt);
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(accent, 2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(line);
  QPainterPath fill = line;
  fill.lineTo(area.right(), area.top() + area.height() - 8);
  fill.lineTo(area.left(), area.top() + area.height() - 8);
  fill.closeSubpath();
  QLinearGradient g(area.topLeft(), area.bottomLeft());
  QColor c = accent;
  c.setAlphaF(0.16);
  g.setColorAt(0, c);
  c.setAlphaF(0);
  g.setColorAt(1, c);
  p.setPen(Qt::NoPen);
  p.fillPath(fill, g);
  p.restore();
}

StatsCardContent::StatsCardContent(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vpStatsCard"));
  setInputs({});
}

QColor StatsCardContent::accent() const {
  return statsCardAccent(statsCardHeadline(_in.summary, _in.showRisk, _in.showPnl));
}

QString StatsCardContent::footerName() const {
  return _in.username.isEmpty() ? QString() : QStringLiteral("@") + _in.username;
}

void StatsCardContent::setInputs(const StatsCardInputs& inputs) {
  _in = inputs;
  const auto& f = shareCardFormat(_in.format);
  setFixedSize(f.width, f.height);
  if (_in.rithmic && !_strip) _strip = new RithmicAttributionStrip(RithmicAttributionStrip::Variant::compact, this);
  if (_strip) _strip->setVisible(_in.rithmic);
  update();
}

void StatsCardContent::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF card(rect());
  const double W = width(), H = height();
  const bool tall = _in.format == QLatin1String("9:16");
  const QColor acc = accent();
  paintShareCardTile(p, card);
  paintShareGlows(p, card, acc);

  double y = tall ? 26 : 20;
  const QPixmap& mark = shareAppIcon();
  if (!mark.isNull()) p.drawPixmap(QRectF(26, y, 22, 22), mark, mark.rect());
  p.setFont(shareFont(13, 700));
  p.setPen(QColor(0xB0, 0xB8, 0xC4));
  p.drawText(QRectF(26 + 22 + 7, y, W - 52 - 29, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Plix"));
  y += 22 + 10;
  const QFont dateFont = shareFont(10);
  p.setFont(dateFont);
  p.setPen(QColor(0x9E, 0x9E, 0xA3));
  p.drawText(QRectF(26, y, W - 52, shareStatsCardLineHeight(dateFont)), Qt::AlignLeft | Qt::AlignVCenter, _in.dateRange);
  y += shareStatsCardLineHeight(dateFont) + (tall ? 20 : 16);

  // Metrics row: cells as wide as their widest line, scaled down (never up) to the width.
  const double v = tall ? 22 : 18;
  const auto cells = statsCardCells(_in.summary, _in.showRisk, _in.showPnl, _in.currency);
  const QFont labelFont = shareFont(9, 400, 0.3);
  const QFont valueFont = shareFont(v, 600, 0, true);
  const QFont smallUnit = shareFont(v * 0.65, 600, 0, true);
  std::vector<double> widths;
  double total = 0;
  for (const auto& c : cells) {
    double valueW = QFontMetricsF(valueFont).horizontalAdvance(c.value);
    if (c.unit) {
      const bool inline_ = *c.unit == QLatin1String("R") || *c.unit == QLatin1String("%");
      valueW += inline_ ? QFontMetricsF(valueFont).horizontalAdvance(*c.unit)
                        : QFontMetricsF(smallUnit).horizontalAdvance(QLatin1Char(' ') + *c.unit);
    }
    const double w = std::max(QFontMetricsF(labelFont).horizontalAdvance(c.label), valueW);
    widths.push_back(w);
    total += w;
  }
  total += (cells.size() - 1) * 13.0;
  const double rowH = shareStatsCardLineHeight(labelFont) + 5 + shareStatsCardLineHeight(valueFont);
  const double scale = total > W - 52 ? (W - 52) / total : 1.0;
  p.save();
  p.translate(26, y + rowH * (1 - scale) / 2);
  p.scale(scale, scale);
  double x = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    const auto& c = cells[i];
    if (i > 0) {
      x += 6;
      p.fillRect(QRectF(x, 2, 1, rowH - 4), QColor(0x16, 0x16, 0x16));
      x += 7;
    }
    p.setFont(labelFont);
    p.setPen(QColor(0x9E, 0x9E, 0xA3));
    p.drawText(QRectF(x, 0, widths[i] + 2, shareStatsCardLineHeight(labelFont)), Qt::AlignLeft | Qt::AlignVCenter, c.label);
    const double baseline = shareStatsCardLineHeight(labelFont) + 5 + QFontMetricsF(valueFont).ascent();
    p.setFont(valueFont);
    p.setPen(c.color);
    p.drawText(QPointF(x, baseline), c.value);
    const double vw = QFontMetricsF(valueFont).horizontalAdvance(c.value);
    if (c.unit) {
      const bool inline_ = *c.unit == QLatin1String("R") || *c.unit == QLatin1String("%");
      p.setFont(inline_ ? valueFont : smallUnit);
      p.drawText(QPointF(x + vw, baseline), inline_ ? *c.unit : QLatin1Char(' ') + *c.unit);
    }
    x += widths[i];
  }
  p.restore();
  y += rowH + (tall ? 20 : 16);
  paintShareDivider(p, QRectF(0, y, W, 1), acc, 0.5);
  y += 1;

  const double footerH = 11 + shareStatsCardLineHeight(shareFont(11)) + 11;
  double bottom = H - footerH;
  paintShareFooter(p, QRectF(0, bottom, W, footerH), QColor(0x0A, 0x0A, 0x0A), 26, footerName(), 11, 10, 11);
  if (_strip && _in.rithmic) {
    const int sh = _strip->sizeHint().height();
    bottom -= 6 + sh;
    _strip->setGeometry(26, static_cast<int>(bottom), static_cast<int>(W - 52), sh);
  }
  paintStatsEquityCurve(p, QRectF(0, y, W, bottom - y), _in.equity, acc, moneyAlone());
}

}  // namespace vp
