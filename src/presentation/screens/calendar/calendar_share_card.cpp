/*
 * Paints one month as a fixed-size share card: header, metric row, weekday labels, day grid with
 * an optional week column, and footer. setInputs replaces the whole input set, resizes the widget
 * and asks for a repaint; paintEvent then works out the layout afresh from those inputs. Layout
 * runs from both ends: y moves down past the header parts, bottom moves up past the footer and
 * strip, and the grid takes what lies between. The helpers measure and draw with the same fonts,
 * and the two have to stay matched for text to sit where its space was reserved.
 */
#include "presentation/screens/calendar/calendar_share_card.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "domain/utils/time_utils.h"
#include "presentation/screens/calendar/calendar_paint.h"
#include "presentation/screens/connections/rithmic_attribution_strip.h"
#include "presentation/screens/trades/widgets/share_card_common.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

using calendar::CardLine;
using calendar::UnitText;

const QColor kPrimary{0xF5, 0xF5, 0xF7};
const QColor kGrey{0x9E, 0x9E, 0xA3};
// This width plus one gap is taken from the seven day columns when the week column is shown.
constexpr double kWeekColumn = 72;

double shareCardLineHeight(const QFont& f) { return QFontMetricsF(f).height(); }

// Shared by the measuring and the drawing helpers, so a line's reserved height and its drawn
// height agree.
QFont valueFont(int px, bool semiBold) { return shareFont(px, semiBold ? 600 : 400, 0, true); }

// Width of a value line: "R" and "%" in the same face, a currency code after a blank at 0.65.
double lineWidth(const CardLine& line) {
  const QFont f = valueFont(line.size, line.semiBold);
  double w = QFontMetricsF(f).horizontalAdvance(qs(line.text.text));
  if (!line.text.smallUnit.empty())
    w += QFontMetricsF(valueFont(line.size, line.semiBold)).horizontalAdvance(QStringLiteral(" ")) +
         QFontMetricsF(shareFont(line.size * 0.65, line.semiBold ? 600 : 400, 0, true))
             .horizontalAdvance(qs(line.text.smallUnit));
  return w;
}

// One value line in `box` (its height is the line's), aligned, cut with an ellipsis.
void drawLine(QPainter& p, const QRectF& box, Qt::Alignment align, const CardLine& line) {
  const QFont f = valueFont(line.size, line.semiBold);
  const QFontMetricsF fm(f);
  // Centres the font's height in the box, then steps down to the baseline. With a box 20 high, a
  // font height of 14 and an ascent of 11, the baseline lies 3 + 11 = 14 below the top.
  const double baseline = box.top() + (box.height() - fm.height()) / 2 + fm.ascent();
  const double full = lineWidth(line);
  p.setPen(line.color);
  // A line that is too wide ignores the alignment and starts at the left edge. Number and unit are
  // joined in one font here so that a single ellipsis can cut through both.
  if (full > box.width()) {
    p.setFont(f);
    const QString text = qs(line.text.text) + (line.text.smallUnit.empty() ? QString() : QStringLiteral(" ") +
                                                                                             qs(line.text.smallUnit));
    p.drawText(QPointF(box.left(), baseline), fm.elidedText(text, Qt::ElideRight, box.width()));
    return;
  }
  double x = box.left();
  if (align & Qt::AlignHCenter) x += (box.width() - full) / 2;
  if (align & Qt::AlignRight) x += box.width() - full;
  p.setFont(f);
  p.drawText(QPointF(x, baseline), qs(line.text.text));
  if (!line.text.smallUnit.empty()) {
    // The blank is measured in the large font, as in lineWidth; a different measure would put the
    // aligned line off its place.
    x += fm.horizontalAdvance(qs(line.text.text) + QStringLiteral(" "));
    p.setFont(shareFont(line.size * 0.65, line.semiBold ? 600 : 400, 0, true));
    p.drawText(QPointF(x, baseline), qs(line.text.smallUnit));
  }
}

void drawElided(QPainter& p, const QRectF& box, Qt::Alignment align, const QString& text, const QFont& font,
                const QColor& color) {
  p.setFont(font);
  p.setPen(color);
  p.drawText(box, align | Qt::AlignVCenter, QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()));
}

// The purple "3d" badge; returns its size.
QSizeF badgeSize(const QString& text) {
  // Leaves 4 px beside the text on each side and 1 px above and below. drawBadge must use the same
  // font for the text to fit.
  const QFontMetricsF fm(shareFont(7, 500, 0, true));
  return {fm.horizontalAdvance(text) + 8, fm.height() + 2};
}

void drawBadge(QPainter& p, const QPointF& topLeft, const QString& text) {
  const QSizeF size = badgeSize(text);
  const QRectF box(topLeft, size);
  QPainterPath path;
  path.addRoundedRect(box, 6, 6);
  p.fillPath(path, calendar::color::badgeFill);
  p.setFont(shareFont(7, 500, 0, true));
  p.setPen(calendar::color::badgeText);
  p.drawText(box, Qt::AlignCenter, text);
}

double alignedX(const QRectF& box, Qt::Alignment align, double width) {
  if (align & Qt::AlignHCenter) return box.left() + (box.width() - width) / 2;
  if (align & Qt::AlignRight) return box.right() - width;
  return box.left();
}

double valuesHeight(const std::vector<CardLine>& lines) {
  double h = 0;
  for (const auto& l : lines) h += shareCardLineHeight(valueFont(l.size, l.semiBold));
  return h;
}

// Stacks three parts: the day number at the top, the optional bottom line at the foot, and the
// values centred in the space between.
void paintDayCell(QPainter& p, const QRectF& cell, int dayNumber, const calendar::CardDayCell& c,
                  Qt::Alignment align) {
  QPainterPath bg;
  bg.addRoundedRect(cell, 14, 14);
  p.fillPath(bg, c.background);
  const QRectF inner = cell.adjusted(5, 4, -5, -4);
  const QFont numberFont = shareFont(8, c.hasTrades ? 600 : 400, 0, true);
  const double numberH = shareCardLineHeight(numberFont);
  drawElided(p, QRectF(inner.left(), inner.top(), inner.width(), numberH), align, QString::number(dayNumber),
             numberFont, c.numberColor);
  const QFont bottomFont = shareFont(7, 400, 0, true);
  const double bottomH = c.bottomLine.empty() ? 0 : shareCardLineHeight(bottomFont);
  const QRectF middle(inner.left(), inner.top() + numberH, inner.width(), inner.height() - numberH - bottomH);
  if (!c.values.empty()) {
    // Values 20 high in a middle 30 high start 5 down. If they are taller than the middle, the
    // offset stays 0, so they run over downwards and not into the day number.
    double y = middle.top() + std::max(0.0, (middle.height() - valuesHeight(c.values)) / 2);
    p.save();
    // Clips to the whole cell, so overflowing values may use the padding but cannot reach a
    // neighbour. The restore below lifts the clip again.
    p.setClipRect(cell);
    for (const auto& line : c.values) {
      const double h = shareCardLineHeight(valueFont(line.size, line.semiBold));
      drawLine(p, QRectF(inner.left(), y, inner.width(), h), align, line);
      y += h;
    }
    p.restore();
  }
  if (!c.bottomLine.empty()) {
    // Sits at the foot of the cell, but in a very short cell it stops just below the day number
    // instead of covering it.
    const double top = std::max(inner.top() + numberH, inner.bottom() - bottomH);
    drawElided(p, QRectF(inner.left(), top, inner.width(), bottomH), align, qs(c.bottomLine), bottomFont, kGrey);
  }
}

void paintWeekCell(QPainter& p, const QRectF& cell, const calendar::CardWeekCell& w, Qt::Alignment align) {
  const QRectF inner = cell.adjusted(6, 3, -6, -3);
  const QFont small = shareFont(7, 400, 0, true);
  const QString badge = qs(w.badge);
  // This sum has to repeat the drawing steps below, or the block is no longer centred. Values of
  // 22, a badge of 11 and a win rate of 9 give 22 + 1 + 11 + 9 + 1 = 44, which starts 8 down in an
  // inner height of 60.
  double h = valuesHeight(w.values) + 1 + badgeSize(badge).height();
  if (!w.winRate.empty()) h += shareCardLineHeight(small) + 1;
  double y = inner.top() + std::max(0.0, (inner.height() - h) / 2);
  p.save();
  p.setClipRect(cell);
  for (const auto& line : w.values) {
    const double lh = shareCardLineHeight(valueFont(line.size, line.semiBold));
    drawLine(p, QRectF(inner.left(), y, inner.width(), lh), align, line);
    y += lh;
  }
  y += 1;
  if (!w.winRate.empty()) {
    drawElided(p, QRectF(inner.left(), y, inner.width(), shareCardLineHeight(small)), align, qs(w.winRate), small, kGrey);
    y += shareCardLineHeight(small) + 1;
  }
  // The badge is only as wide as its text, so its left edge is worked out here rather than by a
  // text alignment flag.
  drawBadge(p, QPointF(alignedX(inner, align, badgeSize(badge).width()), y), badge);
  p.restore();
}

}  // namespace

CalendarCardContent::CalendarCardContent(CalendarCardInputs inputs, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vpCalendarCard"));
  setInputs(std::move(inputs));
}

void CalendarCardContent::setInputs(CalendarCardInputs inputs) {
  _in = std::move(inputs);
  setFixedSize(calendar::cardSize(_in.aspect));
  // The strip is created the first time it is needed and then reused, being shown or hidden as the
  // inputs change. A child added to a visible parent stays hidden until setVisible, so the next
  // line is needed for new strips too.
  if (_in.isRithmic && !_strip) _strip = new RithmicAttributionStrip(RithmicAttributionStrip::Variant::compact, this);
  if (_strip) _strip->setVisible(_in.isRithmic);
  update();
}

QColor CalendarCardContent::signColor() const {
  // Follows the quantity the card displays, net PnL or R, whereas the watermark's opacity goes by
  // total R in both modes.
  return calendar::cardSignColor(_in.isPnl ? _in.monthSummary.totalPnlNet : _in.monthSummary.totalR);
}

double CalendarCardContent::watermarkOpacity() const {
  return calendar::cardWatermarkOpacity(_in.monthSummary.totalR);
}

QString CalendarCardContent::title() const {
  return qs(calendar::calendarMonthTitle(_in.month, _in.formatter.dateFormat()));
}

QString CalendarCardContent::footerName() const {
  // A missing name and an empty one both give an empty string, so no lone "@" is shown; "ann"
  // becomes "@ann".
  return _in.username && !_in.username->empty() ? QStringLiteral("@") + qs(*_in.username) : QString();
}

std::vector<calendar::CardKpi> CalendarCardContent::tiles() const {
  return calendar::cardMetricTiles(_in.monthSummary, _in.metrics, _in.metricSwitches, _in.isPnl, _in.currency,
                                   calendar::cardIs4x3(_in.aspect));
}

bool CalendarCardContent::showsWeekColumn() const {
  // The other aspect leaves the week column out even when the setting is on.
  return calendar::cardIs4x3(_in.aspect) && _in.displaySettings.showWeekSummary;
}

void CalendarCardContent::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const double W = width(), H = height();
  const QRectF card(rect());
  const bool wide = calendar::cardIs4x3(_in.aspect);
  const double margin = wide ? 24 : 22;
  const double gap = wide ? 3 : 2;
  const bool weekColumn = showsWeekColumn();
  const QColor sign = signColor();
  paintShareCardTile(p, card);

  // Glow from the bottom-left corner.
  {
    // The glow fades from 5% opacity to none over the card's shorter side. Both stops share one
    // colour, so only the strength changes.
    QRadialGradient g(card.bottomLeft(), std::min(W, H));
    QColor c = sign;
    c.setAlphaF(0.05);
    g.setColorAt(0, c);
    c.setAlphaF(0);
    g.setColorAt(1, c);
    p.fillRect(card, g);
  }
  const QPixmap& icon = shareAppIcon();
  if (!icon.isNull()) {
    p.save();
    p.setOpacity(watermarkOpacity());
    // The icon hangs 40 px over the right and bottom edges, leaving 180 of its 220 px visible each
    // way. The save and restore keep its opacity from affecting the header drawn next.
    p.drawPixmap(QRectF(W + 40 - 220, H + 40 - 220, 220, 220), icon, icon.rect());
    p.restore();
  }

  // Header.
  double y = 14;
  const QFont titleFont = shareFont(18, 700, -0.36);
  // The taller of the 22 px icon and the title sets the row height, and both are centred in it.
  const double headerH = std::max(22.0, shareCardLineHeight(titleFont));
  if (!icon.isNull()) p.drawPixmap(QRectF(margin, y + (headerH - 22) / 2, 22, 22), icon, icon.rect());
  p.setFont(shareFont(13, 700));
  p.setPen(QColor(0xB0, 0xB8, 0xC4));
  p.drawText(QRectF(margin + 22 + 7, y, 80, headerH), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Plix"));
  p.setFont(titleFont);
  p.setPen(kPrimary);
  // The first 120 px after the margin are left to the icon and name. A card 400 wide with a margin
  // of 24 leaves 400 - 48 - 120 = 232 for the title.
  p.drawText(QRectF(margin + 120, y, W - 2 * margin - 120, headerH), Qt::AlignRight | Qt::AlignVCenter, title());
  y += headerH + 10;
  paintShareDivider(p, QRectF(0, y, W, 1), sign, 0.5);
  y += 1;

  // Metric row.
  if (_in.metricSwitches.enabledCount() > 0) {
    const auto kpis = tiles();
    // If switches are on but yield no tiles, only the divider below is drawn. The check also keeps
    // the tile width from being divided by zero.
    if (!kpis.empty()) {
      y += 4;
      const QFont label = shareFont(8, 400, 0.3);
      const QFont value = shareFont(9, 600, 0, true);
      const double labelH = shareCardLineHeight(label), valueH = shareCardLineHeight(value);
      // Tiles share the width equally: 352 px for four gives 88 each, of which the last 4 stay
      // free as spacing.
      const double tileW = (W - 2 * margin) / static_cast<double>(kpis.size());
      for (size_t i = 0; i < kpis.size(); ++i) {
        const auto& k = kpis[i];
        const double x = margin + i * tileW;
        drawElided(p, QRectF(x, y, tileW - 4, labelH), Qt::AlignLeft, qs(k.label), label, kGrey);
        // "R" and "%" are joined to the number at full size, as in "2.50R". Any other unit goes
        // into the second text, which drawLine sets smaller after a blank.
        const bool inlineUnit = k.unit && (*k.unit == "R" || *k.unit == "%");
        CardLine line{{k.value + (inlineUnit ? *k.unit : std::string()),
                       k.unit && !inlineUnit ? *k.unit : std::string()},
                      k.color, 9, true};
        drawLine(p, QRectF(x, y + labelH + 1, tileW - 4, valueH), Qt::AlignLeft, line);
      }
      y += labelH + 1 + valueH + 4;
    }
    paintShareDivider(p, QRectF(0, y, W, 1), sign, 0.5);
    y += 1;
  }

  // Weekday header.
  y += 6;
  const QFont dayLabel = shareFont(9);
  const double labelH = shareCardLineHeight(dayLabel);
  // With W = 400, margin 24, gap 3 and the week column, this is 400 - 48 - 75 = 277, and each day
  // column is (277 - 18) / 7 = 37 wide.
  const double columnsW = W - 2 * margin - (weekColumn ? gap + kWeekColumn : 0);
  const double colW = (columnsW - 6 * gap) / 7;
  const auto labels = calendar::cardWeekdayLabels(_in.displaySettings.firstDayOfWeek, wide);
  p.setFont(dayLabel);
  p.setPen(kGrey);
  for (int i = 0; i < 7; ++i)
    p.drawText(QRectF(margin + i * (colW + gap), y, colW, labelH), Qt::AlignCenter, qs(labels[size_t(i)]));
  y += labelH + 3;

  // Footer and strip from the bottom up.
  const double footerH = 10 + shareCardLineHeight(shareFont(10)) + 10;
  double bottom = H - footerH;
  paintShareFooter(p, QRectF(0, bottom, W, footerH), QColor(0x0A, 0x0A, 0x0A), margin, footerName(), 10, 9, 10);
  // The strip is a child widget, so it is positioned here rather than painted. Raising bottom by
  // its height plus 6 makes the grid end above it.
  if (_strip && _in.isRithmic) {
    const int sh = _strip->sizeHint().height();
    bottom -= 6 + sh;
    _strip->setGeometry(int(margin), int(std::floor(bottom)), int(W - 2 * margin), sh);
  }

  // Grid.
  const DateTimeFields f = fieldsAt(_in.month, localZone());
  const calendar::MonthLayout layout = calendar::monthLayout(f.year, f.month, _in.displaySettings.firstDayOfWeek);
  // Keeps 8 px clear above the footer or strip and does not go below zero when the parts above use
  // up the height.
  const double gridH = std::max(0.0, bottom - 8 - y);
  const int rows = std::max(1, layout.rows);
  // The gaps between rows come off first: 212 px with five rows and a gap of 3 gives (212 - 12) /
  // 5 = 40 per row. The lower limit of one row avoids dividing by zero.
  const double rowH = (gridH - (rows - 1) * gap) / rows;
  const Qt::Alignment dayAlign = calendar::horizontalAlignment(_in.displaySettings.dayCellAlignment);
  const Qt::Alignment weekAlign = calendar::horizontalAlignment(_in.displaySettings.weekSummaryAlignment);
  // Weeks are matched to grid rows by index, so both must be built with the same first day of the
  // week.
  const auto weeks = weekColumn ? calendar::cardWeekSummaries(_in.month, _in.days, _in.displaySettings.firstDayOfWeek)
                                : std::vector<state::WeekSummary>{};
  for (int row = 0; row < layout.rows; ++row) {
    const double top = y + row * (rowH + gap);
    for (int slot = 0; slot < 7; ++slot) {
      const int d = layout.dayAt(row, slot);
      // Zero marks a slot outside the month; it stays unpainted and the card background shows
      // through.
      if (d == 0) continue;
      const auto it = _in.days.find(d);
      // A day without an entry is passed as null and still gets its cell and number.
      const auto cell = calendar::cardDayCell(it == _in.days.end() ? nullptr : &it->second,
                                              _in.displaySettings.showColorCoding, _in.cellSwitches, _in.isPnl,
                                              _in.currency);
      paintDayCell(p, QRectF(margin + slot * (colW + gap), top, colW, rowH), d, cell, dayAlign);
    }
    if (weekColumn && row < static_cast<int>(weeks.size()))
      paintWeekCell(p, QRectF(margin + columnsW + gap, top, kWeekColumn, rowH),
                    calendar::cardWeekCell(weeks[size_t(row)], _in.cellSwitches, _in.isPnl, _in.currency), weekAlign);
  }
}

}  // namespace vp

// Compiled here rather than with every other moc output: that unit would meet a second,
// unrelated CalendarDay from the trade form.
#include "moc_calendar_share_card.cpp"
