#pragma once
// Drawing helpers shared by the calendar views: fonts of the figures and a value followed
// by a currency code at 0.65 of its size.
#include <QFont>
#include <QPainter>
#include <QRectF>

#include "presentation/screens/calendar/calendar_view_rules.h"

namespace vp::calendar {

// The app face at a pixel size and weight; `tabular` picks the tabular-figures face.
QFont calendarFont(int pixelSize, QFont::Weight weight = QFont::Normal, bool tabular = false);
// Width of the value and, after a blank, its smaller unit.
double unitTextWidth(const UnitText& t, const QFont& font);
// Draws the text on the baseline of `rect`'s vertical centre, aligned left, centre or right.
void drawUnitText(QPainter& p, const QRectF& rect, Qt::Alignment align, const UnitText& t, const QFont& font,
                  const QColor& color);
// "center" centres, "right" aligns to the end, anything else to the start.
Qt::Alignment horizontalAlignment(const std::string& setting);

}  // namespace vp::calendar
