#include "presentation/widgets/icons/vorn_section_icons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace vp {

namespace {

QPainterPath rrect(double u, double x, double y, double w, double h, double r) {
  QPainterPath path;
  path.addRoundedRect(QRectF(x * u, y * u, w * u, h * u), r * u, r * u);
  return path;
}

QPainterPath stadium(double u, double top, double height) { return rrect(u, 11.1, top, 1.8, height, 0.9); }

}  // namespace

void paintCalendarSixCubes(QPainter& p, double size, const QColor& color) {
  const double u = size / 24.0;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  for (double y : {5.0, 14.0})
    for (double x : {1.5, 9.5, 17.5}) p.drawPath(rrect(u, x, y, 5, 5, 1));
  p.restore();
}

void paintPropCalcThreeTiles(QPainter& p, double size, const QColor& color) {
  const double u = size / 24.0;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  QPainterPath minus = rrect(u, 1.5, 1.5, 9, 9, 1.6).subtracted(rrect(u, 3.5, 5.2, 5, 1.6, 0.4));
  QPainterPath plus = rrect(u, 1.5, 13.5, 9, 9, 1.6)
                          .subtracted(rrect(u, 3.5, 17.2, 5, 1.6, 0.4).united(rrect(u, 5.2, 15.5, 1.6, 5, 0.4)));
  QPainterPath equals = rrect(u, 12.5, 1.5, 10, 21, 1.6)
                            .subtracted(rrect(u, 14, 9, 7, 1.8, 0.4).united(rrect(u, 14, 13.2, 7, 1.8, 0.4)));
  p.drawPath(minus);
  p.drawPath(plus);
  p.drawPath(equals);
  p.restore();
}

void paintTimeAnalysisClock(QPainter& p, double size, const QColor& color) {
  const double u = size / 24.0;
  // A layer of its own, so the cleared hands cut through the disc only.
  QImage layer(int(std::ceil(size)), int(std::ceil(size)), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    lp.setPen(Qt::NoPen);
    lp.setBrush(color);
    lp.drawEllipse(QPointF(12 * u, 12 * u), 10 * u, 10 * u);
    lp.setCompositionMode(QPainter::CompositionMode_Clear);
    lp.drawPath(stadium(u, 6.1, 6.8));
    lp.save();
    lp.translate(12 * u, 12 * u);
    lp.rotate(135.0);
    lp.translate(-12 * u, -12 * u);
    lp.drawPath(stadium(u, 5.1, 7.8));
    lp.restore();
  }
  p.drawImage(QPointF(0, 0), layer);
}

SectionIcon::SectionIcon(Painter painter, double size, QColor color, QWidget* parent)
    : QWidget(parent), _painter(painter), _color(color) {
  setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
  setAttribute(Qt::WA_TranslucentBackground);
}

void SectionIcon::setColor(const QColor& color) {
  if (color == _color) return;
  _color = color;
  ++_repaints;
  update();
}

void SectionIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  _painter(p, width(), _color);
}

SectionIcon* buildCalendarSixCubes(double size, const QColor& color, QWidget* parent) {
  return new SectionIcon(&paintCalendarSixCubes, size, color, parent);
}
SectionIcon* buildPropCalcThreeTiles(double size, const QColor& color, QWidget* parent) {
  return new SectionIcon(&paintPropCalcThreeTiles, size, color, parent);
}
SectionIcon* buildTimeAnalysisClock(const QColor& color, QWidget* parent) {
  return new SectionIcon(&paintTimeAnalysisClock, 64, color, parent);
}

}  // namespace vp
