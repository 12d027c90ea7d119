#include "presentation/screens/calendar/calendar_paint.h"

#include <QApplication>
#include <QFontMetricsF>

#include <algorithm>

#include "presentation/theme/app_fonts.h"

namespace vp::calendar {

namespace {
QFont smallerFont(const QFont& font) {
  QFont f = font;
  const int base = font.pixelSize() > 0 ? font.pixelSize() : 13;
  f.setPixelSize(std::max(1, qRound(base * 0.65)));
  return f;
}
}  // namespace

QFont calendarFont(int pixelSize, QFont::Weight weight, bool tabular) {
  QFont f = QApplication::font();
  f.setPixelSize(pixelSize);
  f.setWeight(weight);
  return tabular ? tabularFont(f) : f;
}

double unitTextWidth(const UnitText& t, const QFont& font) {
  double w = QFontMetricsF(font).horizontalAdvance(QString::fromStdString(t.text));
  if (!t.smallUnit.empty()) {
    const QFont small = smallerFont(font);
    w += QFontMetricsF(small).horizontalAdvance(QLatin1Char(' ') + QString::fromStdString(t.smallUnit));
  }
  return w;
}

void drawUnitText(QPainter& p, const QRectF& rect, Qt::Alignment align, const UnitText& t, const QFont& font,
                  const QColor& color) {
  const double width = unitTextWidth(t, font);
  double x = rect.left();
  if (align & Qt::AlignHCenter) x = rect.center().x() - width / 2;
  else if (align & Qt::AlignRight) x = rect.right() - width;
  const QFontMetricsF fm(font);
  const double baseline = rect.center().y() + (fm.ascent() - fm.descent()) / 2;
  p.save();
  p.setClipRect(rect);
  p.setPen(color);
  p.setFont(font);
  const QString main = QString::fromStdString(t.text);
  p.drawText(QPointF(x, baseline), main);
  if (!t.smallUnit.empty()) {
    const QFont small = smallerFont(font);
    p.setFont(small);
    p.drawText(QPointF(x + fm.horizontalAdvance(main), baseline), QLatin1Char(' ') + QString::fromStdString(t.smallUnit));
  }
  p.restore();
}

Qt::Alignment horizontalAlignment(const std::string& setting) {
  if (setting == "center") return Qt::AlignHCenter;
  if (setting == "right") return Qt::AlignRight;
  return Qt::AlignLeft;
}

}  // namespace vp::calendar
