#pragma once
// Three section icons painted by code on a 24-unit grid.
#include <QColor>
#include <QWidget>

#include <functional>

class QPainter;

namespace vp {

void paintCalendarSixCubes(QPainter& painter, double size, const QColor& color);
void paintPropCalcThreeTiles(QPainter& painter, double size, const QColor& color);
// The hands are holes: whatever lies behind the icon shows through them.
void paintTimeAnalysisClock(QPainter& painter, double size, const QColor& color);

// A square box painted by one of the painters above; it repaints only on a new colour.
class SectionIcon : public QWidget {
  Q_OBJECT
 public:
  using Painter = void (*)(QPainter&, double, const QColor&);
  SectionIcon(Painter painter, double size, QColor color, QWidget* parent = nullptr);
  void setColor(const QColor& color);
  QColor color() const { return _color; }
  int repaintRequests() const { return _repaints; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Painter _painter;
  QColor _color;
  int _repaints = 0;
};

SectionIcon* buildCalendarSixCubes(double size, const QColor& color, QWidget* parent = nullptr);
SectionIcon* buildPropCalcThreeTiles(double size, const QColor& color, QWidget* parent = nullptr);
SectionIcon* buildTimeAnalysisClock(const QColor& color, QWidget* parent = nullptr);

}  // namespace vp
