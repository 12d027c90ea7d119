#include "presentation/widgets/charts/chart_painters.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/charts/chart_scale.h"

namespace vp::charts {

QColor signColor(double value) { return value >= 0 || std::isnan(value) ? palette::gain : palette::loss; }

double PlotFrame::px(double x) const {
  if (!(xMax > xMin)) return plot.center().x();
  return plot.left() + (x - xMin) / (xMax - xMin) * plot.width();
}

double PlotFrame::py(double y) const {
  if (!(yMax > yMin)) return plot.center().y();
  return plot.bottom() - (y - yMin) / (yMax - yMin) * plot.height();
}

double PlotFrame::xAt(double pixelX) const {
  if (!(xMax > xMin) || plot.width() <= 0) return xMin;
  return xMin + (pixelX - plot.left()) / plot.width() * (xMax - xMin);
}

QFont axisFont() {
  QFont f = tabularFont(QFont());
  f.setPixelSize(10);
  return f;
}

QFont tooltipFont() {
  QFont f = tabularFont(QFont());
  f.setPixelSize(11);
  f.setWeight(QFont::Medium);
  return f;
}

void paintHorizontalGrid(QPainter& p, const PlotFrame& f, double interval) {
  if (f.plot.isEmpty()) return;
  QPen pen(palette::grid, 0.5);
  p.save();
  p.setPen(pen);
  for (double v : ticksInside(f.yMin, f.yMax, interval)) {
    const double y = f.py(v);
    p.drawLine(QPointF(f.plot.left(), y), QPointF(f.plot.right(), y));
  }
  p.restore();
}

void paintZeroLine(QPainter& p, const PlotFrame& f, double width) {
  if (f.plot.isEmpty() || 0 < f.yMin || 0 > f.yMax || !(width > 0)) return;
  QPen pen(colors::withOpacity(palette::axisText, 0.3), width);
  pen.setDashPattern({4 / width, 4 / width});
  pen.setCapStyle(Qt::FlatCap);
  p.save();
  p.setPen(pen);
  const double y = f.py(0);
  p.drawLine(QPointF(f.plot.left(), y), QPointF(f.plot.right(), y));
  p.restore();
}

void paintLeftLabels(QPainter& p, const PlotFrame& f, const std::vector<AxisLabel>& labels, const QRectF& column,
                     double padding) {
  if (labels.empty() || column.width() <= 0) return;
  p.save();
  p.setFont(axisFont());
  p.setPen(palette::axisText);
  const QFontMetricsF fm(p.font());
  const double h = fm.height();
  for (const auto& l : labels) {
    double top = f.py(l.at) - h / 2;
    top = std::clamp(top, column.top(), std::max(column.top(), column.bottom() - h));
    const QRectF box(column.left(), top, column.width() - padding, h);
    p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, l.text);
  }
  p.restore();
}

std::vector<AxisLabel> leftLabelsThatFit(std::vector<AxisLabel> labels, const PlotFrame& f, double columnTop,
                                         double columnBottom, const std::function<int(const AxisLabel&)>& rank) {
  const double h = QFontMetricsF(axisFont()).height();
  auto topOf = [&](double v) { return std::clamp(f.py(v) - h / 2, columnTop, std::max(columnTop, columnBottom - h)); };
  std::vector<size_t> order(labels.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rank(labels[a]) < rank(labels[b]); });
  std::vector<char> kept(labels.size(), 0);
  std::vector<size_t> placed;
  for (size_t i : order) {
    const double top = topOf(labels[i].at);
    const bool crowded = std::any_of(placed.begin(), placed.end(), [&](size_t j) {
      return std::abs(topOf(labels[j].at) - top) < h + 2 || labels[j].text == labels[i].text;
    });
    if (crowded) continue;
    kept[i] = 1;
    placed.push_back(i);
  }
  std::vector<AxisLabel> out;
  for (size_t i = 0; i < labels.size(); ++i)
    if (kept[i]) out.push_back(std::move(labels[i]));
  return out;
}

void paintBottomLabels(QPainter& p, const PlotFrame& f, const std::vector<AxisLabel>& labels, double gap) {
  if (labels.empty()) return;
  p.save();
  p.setFont(axisFont());
  p.setPen(palette::axisText);
  const QFontMetricsF fm(p.font());
  for (const auto& l : labels) {
    const double w = fm.horizontalAdvance(l.text) + 2;
    const QRectF box(f.px(l.at) - w / 2, f.plot.bottom() + gap, w, fm.height());
    p.drawText(box, Qt::AlignCenter, l.text);
  }
  p.restore();
}

QPainterPath linePath(const std::vector<QPointF>& spots, bool smooth, double smoothness) {
  QPainterPath path;
  if (spots.empty()) return path;
  path.moveTo(spots.front());
  if (!smooth) {
    for (size_t i = 1; i < spots.size(); ++i) path.lineTo(spots[i]);
    return path;
  }
  for (const auto& s : smoothSegments(spots, smoothness)) path.cubicTo(s.c1, s.c2, s.p1);
  return path;
}

QBrush zeroSplitBrush(const PlotFrame& f, double lo, double hi) {
  const double s = zeroStop(lo, hi - lo);
  if (s <= 0) return palette::gain;
  if (s >= 1) return palette::loss;
  double bottom = f.py(lo), top = f.py(hi);
  if (!(bottom > top)) {  // one level only: split around it
    bottom += 0.5;
    top -= 0.5;
  }
  QLinearGradient g(QPointF(0, bottom), QPointF(0, top));
  g.setColorAt(0, palette::loss);
  g.setColorAt(s, palette::loss);
  g.setColorAt(std::min(1.0, s + 1e-6), palette::gain);
  g.setColorAt(1, palette::gain);
  return g;
}

void strokeLine(QPainter& p, const QPainterPath& path, const QBrush& brush, double width) {
  if (path.isEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(brush, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.restore();
}

void strokeDenseLine(QPainter& p, const std::vector<QPointF>& spots, const QBrush& brush, double width) {
  if (spots.size() < 2) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(brush, 1);
  pen.setCosmetic(true);
  p.setPen(pen);
  const double half = std::max(0.0, width - 1) / 2;
  const QPointF shifts[] = {{-half, 0}, {half, 0}, {0, -half}, {0, half}};
  for (const QPointF& shift : shifts) {
    if (half == 0 && shift != shifts[0]) break;
    p.save();
    p.translate(shift);
    p.drawPolyline(spots.data(), static_cast<int>(spots.size()));
    p.restore();
  }
  p.restore();
}

namespace {

QPainterPath closedTo(const QPainterPath& line, double firstX, double lastX, double y) {
  QPainterPath area = line;
  area.lineTo(lastX, y);
  area.lineTo(firstX, y);
  area.closeSubpath();
  return area;
}

}  // namespace

void paintZeroSplitAreas(QPainter& p, const PlotFrame& f, const QPainterPath& line, double firstX, double lastX,
                         double lo, double hi, double opacity) {
  if (line.isEmpty() || f.plot.isEmpty()) return;
  const double zeroY = std::clamp(f.py(0), f.plot.top(), f.plot.bottom());
  const QPainterPath area = closedTo(line, firstX, lastX, zeroY);
  p.save();
  // The 2 px line covers the area's edge, so the fill needs no antialiasing (a large
  // share of a 50,000-spot frame otherwise).
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  if (hi > 0) {
    QLinearGradient g(QPointF(0, f.py(hi)), QPointF(0, zeroY));
    g.setColorAt(0, colors::withOpacity(palette::gain, opacity));
    g.setColorAt(1, colors::withOpacity(palette::gain, 0));
    p.setClipRect(QRectF(f.plot.left(), f.plot.top(), f.plot.width(), zeroY - f.plot.top()));
    p.fillPath(area, g);
  }
  if (lo < 0) {
    QLinearGradient g(QPointF(0, f.py(lo)), QPointF(0, zeroY));
    g.setColorAt(0, colors::withOpacity(palette::loss, opacity));
    g.setColorAt(1, colors::withOpacity(palette::loss, 0));
    p.setClipRect(QRectF(f.plot.left(), zeroY, f.plot.width(), f.plot.bottom() - zeroY));
    p.fillPath(area, g);
  }
  p.restore();
}

void paintFadingArea(QPainter& p, const PlotFrame& f, const QPainterPath& line, double firstX, double lastX,
                     const QColor& color, double topOpacity) {
  if (line.isEmpty() || f.plot.isEmpty()) return;
  const QPainterPath area = closedTo(line, firstX, lastX, f.plot.bottom());
  QLinearGradient g(QPointF(0, f.plot.top()), QPointF(0, f.plot.bottom()));
  g.setColorAt(0, colors::withOpacity(color, topOpacity));
  g.setColorAt(1, colors::withOpacity(color, 0));
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.fillPath(area, g);
  p.restore();
}

QPainterPath roundedBarPath(const QRectF& bar, bool roundTop, double radius) {
  QPainterPath path;
  const double r = std::max(0.0, std::min({radius, bar.width() / 2, bar.height()}));
  if (r <= 0) {
    path.addRect(bar);
    return path;
  }
  if (roundTop) {
    path.moveTo(bar.bottomLeft());
    path.lineTo(bar.left(), bar.top() + r);
    path.quadTo(bar.topLeft(), QPointF(bar.left() + r, bar.top()));
    path.lineTo(bar.right() - r, bar.top());
    path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + r));
    path.lineTo(bar.bottomRight());
  } else {
    path.moveTo(bar.topLeft());
    path.lineTo(bar.topRight());
    path.lineTo(bar.right(), bar.bottom() - r);
    path.quadTo(bar.bottomRight(), QPointF(bar.right() - r, bar.bottom()));
    path.lineTo(bar.left() + r, bar.bottom());
    path.quadTo(bar.bottomLeft(), QPointF(bar.left(), bar.bottom() - r));
  }
  path.closeSubpath();
  return path;
}

void paintBars(QPainter& p, const PlotFrame& f, const std::vector<Bar>& bars, double width, double radius) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const double zeroY = std::clamp(f.py(0), f.plot.top(), f.plot.bottom());
  for (const auto& b : bars) {
    if (!std::isfinite(b.value) || b.value == 0) continue;
    const double x = f.px(b.x);
    const double y = std::clamp(f.py(b.value), f.plot.top(), f.plot.bottom());
    const QRectF rect(x - width / 2, std::min(y, zeroY), width, std::abs(zeroY - y));
    p.fillPath(roundedBarPath(rect, b.value >= 0, radius), b.color);
  }
  p.restore();
}

void paintGroupedBars(QPainter& p, const PlotFrame& f, const std::vector<std::vector<Bar>>& groups, double width,
                      double gap, double radius) {
  for (const auto& group : groups) {
    const double count = static_cast<double>(group.size());
    std::vector<Bar> shifted;
    shifted.reserve(group.size());
    for (size_t k = 0; k < group.size(); ++k) {
      Bar b = group[k];
      const double offsetPx = (static_cast<double>(k) - (count - 1) / 2) * (width + gap);
      b.x = f.xAt(f.px(b.x) + offsetPx);
      shifted.push_back(b);
    }
    paintBars(p, f, shifted, width, radius);
  }
}

void paintHoverMarker(QPainter& p, const PlotFrame& f, QPointF spot, const QColor& color, double radius) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 1));
  p.drawLine(QPointF(spot.x(), f.plot.top()), QPointF(spot.x(), f.plot.bottom()));
  p.setPen(QPen(palette::tooltipFill, 1));
  p.setBrush(color);
  p.drawEllipse(spot, radius, radius);
  p.restore();
}

namespace {
constexpr double kTextRoom = kTooltipMaxWidth - 2 * kTooltipPadX;
}

QSizeF tooltipSize(const std::vector<TooltipLine>& lines, const QFont& font) {
  const QFontMetricsF fm(font);
  double w = 0, h = 0;
  for (const auto& l : lines) {
    const QRectF r = fm.boundingRect(QRectF(0, 0, kTextRoom, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, l.text);
    w = std::max(w, std::min(r.width(), kTextRoom));
    h += std::max(r.height(), fm.height());
  }
  return {std::ceil(w) + 2 * kTooltipPadX, std::ceil(h) + 2 * kTooltipPadY};
}

void paintTooltip(QPainter& p, const QRectF& box, const std::vector<TooltipLine>& lines, const QFont& font) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::withOpacity(palette::tooltipFill, 0.95));
  p.drawRoundedRect(box, 4, 4);
  p.setFont(font);
  const QFontMetricsF fm(font);
  double y = box.top() + kTooltipPadY;
  const double room = box.width() - 2 * kTooltipPadX;
  for (const auto& l : lines) {
    const QRectF r = fm.boundingRect(QRectF(0, 0, room, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, l.text);
    const double h = std::max(r.height(), fm.height());
    p.setPen(l.color);
    p.drawText(QRectF(box.left() + kTooltipPadX, y, room, h), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               l.text);
    y += h;
  }
  p.restore();
}

}  // namespace vp::charts
