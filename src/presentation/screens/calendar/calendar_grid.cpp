#include "presentation/screens/calendar/calendar_grid.h"

#include <QDate>
#include <QFontMetricsF>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "domain/utils/time_utils.h"
#include "presentation/screens/calendar/calendar_paint.h"
#include "presentation/theme/app_colors.h"
#include "state/providers/calendar_display_settings_provider.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp {

namespace {

constexpr int kMinCellHeight = 80;
constexpr int kPadX = 10;
constexpr int kPadY = 6;
constexpr int kFirstLine = 18;
constexpr int kGap = 4;
constexpr int kWeekGap = 18;
constexpr int kHeaderHeight = 16;
constexpr int kHeaderGap = 8;

QFont primaryFont() { return calendar::calendarFont(13, QFont::DemiBold, true); }
QFont secondaryFont() { return calendar::calendarFont(10, QFont::Normal, true); }
QFont bottomFont() { return calendar::calendarFont(10, QFont::Normal, true); }

double lineHeight(const QFont& f) { return QFontMetricsF(f).height(); }

}  // namespace

// ---- day cell ----

CalendarDayCell::CalendarDayCell(state::ProviderContainer& container, MetricModeProvider metricModeProvider,
                                 QWidget* parent)
    : KitControl(parent), _container(container), _metricModeProvider(std::move(metricModeProvider)) {
  auto refresh = [this](const auto&) { _refresh(); };
  _subs.push_back(_container.listen(state::calendarDisplaySettingsProvider, refresh));
  _subs.push_back(_container.listen(_metricModeProvider, refresh));
  _subs.push_back(_container.listen(state::activeCurrencySymbolProvider, refresh));
  _subs.push_back(_container.listen(state::timeAnalysisColumnsProvider, refresh));
}

void CalendarDayCell::setDay(int day, std::optional<CalendarDay> data, int year, int month) {
  _day = day;
  _data = std::move(data);
  _year = year;
  _month = month;
  _refresh();
  update();
}

void CalendarDayCell::setHighlighted(bool highlighted) {
  if (highlighted == _highlighted) return;
  _highlighted = highlighted;
  update();
}

bool CalendarDayCell::isToday() const {
  const DateTimeFields now = fieldsAt(nowMs(), localZone());
  return now.year == _year && now.month == _month && now.day == _day;
}

QString CalendarDayCell::accessibleLabel() const {
  QString name = QLocale(QLocale::English, QLocale::UnitedStates).toString(QDate(_year, _month, _day), QStringLiteral("MMMM d, yyyy"));
  if (_content.primary)
    name += QStringLiteral(", ") + QString::fromStdString(_content.primary->text.text + _content.primary->text.smallUnit);
  return name;
}

void CalendarDayCell::_refresh() {
  const auto& settings = state::displaySettingsOrDefault(_container.read(state::calendarDisplaySettingsProvider));
  const bool money = _container.read(_metricModeProvider) == MetricMode::pnl;
  auto next = calendar::dayCellContent(_data ? &*_data : nullptr, settings, money,
                                       _container.read(state::timeAnalysisColumnsProvider),
                                       _container.read(state::activeCurrencySymbolProvider));
  const Qt::Alignment align = calendar::horizontalAlignment(settings.dayCellAlignment);
  if (next == _content && align == _align) return;
  const int before = contentHeight();
  _content = std::move(next);
  _align = align;
  if (contentHeight() != before) updateGeometry();
  update();
}

int CalendarDayCell::contentHeight() const {
  double h = kPadY + kFirstLine + kPadY;
  if (_content.primary) h += 4 + lineHeight(primaryFont());
  if (_content.secondary) h += 1 + lineHeight(secondaryFont());
  if (!_content.bottomLine.empty()) h += 4 + lineHeight(bottomFont());
  return std::max(kMinCellHeight, int(std::ceil(h)));
}

void CalendarDayCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(Qt::NoPen);
  p.setBrush(calendar::color::cellBackground);
  p.drawRoundedRect(box, 14, 14);
  if (_content.background != calendar::color::cellBackground) {
    p.setBrush(_content.background);
    p.drawRoundedRect(box, 14, 14);
  }
  if (hovered()) {
    p.setBrush(colors::withOpacity(colors::white, 0.06));
    p.drawRoundedRect(box, 14, 14);
  }
  if (_highlighted) {
    p.setPen(QPen(calendar::color::highlight, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 14, 14);
  }

  const QRectF content = QRectF(rect()).adjusted(kPadX, kPadY, -kPadX, -kPadY);
  const QString number = QString::number(_day);
  if (isToday()) {
    double cx = content.left();
    if (_align & Qt::AlignHCenter) cx = content.center().x() - kFirstLine / 2.0;
    else if (_align & Qt::AlignRight) cx = content.right() - kFirstLine;
    const QRectF circle(cx, content.top(), kFirstLine, kFirstLine);
    p.setPen(Qt::NoPen);
    p.setBrush(calendar::color::todayBadge);
    p.drawEllipse(circle);
    p.setFont(calendar::calendarFont(10, QFont::DemiBold, true));
    p.setPen(colors::white);
    p.drawText(circle, Qt::AlignCenter, number);
  } else {
    const QRectF line(content.left(), content.top(), content.width(), kFirstLine);
    calendar::drawUnitText(p, line, _align, {number.toStdString(), {}},
                           calendar::calendarFont(11, _content.hasTrades ? QFont::DemiBold : QFont::Normal, true),
                           _content.hasTrades ? calendar::color::primaryText : calendar::color::neutral);
  }
  if (!_content.hasTrades) return;

  const double bottomH = _content.bottomLine.empty() ? 0 : lineHeight(bottomFont());
  const double valuesTop = content.top() + kFirstLine;
  const double valuesBottom = content.bottom() - bottomH;
  double valuesH = 0;
  if (_content.primary) valuesH += lineHeight(primaryFont());
  if (_content.secondary) valuesH += 1 + lineHeight(secondaryFont());
  double y = valuesTop + std::max(0.0, (valuesBottom - valuesTop - valuesH) / 2);
  if (_content.primary) {
    const double h = lineHeight(primaryFont());
    calendar::drawUnitText(p, QRectF(content.left(), y, content.width(), h), _align, _content.primary->text,
                           primaryFont(), _content.primary->color);
    y += h + 1;
  }
  if (_content.secondary) {
    const double h = lineHeight(secondaryFont());
    calendar::drawUnitText(p, QRectF(content.left(), y, content.width(), h), _align, _content.secondary->text,
                           secondaryFont(), _content.secondary->color);
  }
  if (!_content.bottomLine.empty())
    calendar::drawUnitText(p, QRectF(content.left(), valuesBottom, content.width(), bottomH), _align,
                           {_content.bottomLine, {}}, bottomFont(), calendar::color::neutral);
}

// ---- grid ----

CalendarGrid::CalendarGrid(state::ProviderContainer& container, MetricModeProvider metricModeProvider,
                           std::function<void(int)> onDayTap, std::function<void(int, int)> onRangeSelected,
                           std::set<int> highlightedDays, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _metricModeProvider(std::move(metricModeProvider)),
      _onDayTap(std::move(onDayTap)),
      _onRangeSelected(std::move(onRangeSelected)),
      _highlightedDays(std::move(highlightedDays)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  installEventFilter(this);
  auto rebuild = [this](const auto&) { _rebuild(); };
  _subs.push_back(_container.listen(state::selectedMonthProvider, rebuild));
  _subs.push_back(_container.listen(state::calendarMonthDaysProvider, rebuild));
  _subs.push_back(_container.listen(state::calendarDisplaySettingsProvider, rebuild));
  _rebuild();
}

void CalendarGrid::setHighlightedDays(std::set<int> days) {
  if (days == _highlightedDays) return;
  _highlightedDays = std::move(days);
  _applyHighlights();
}

CalendarDayCell* CalendarGrid::dayCell(int day) const {
  if (day < 1 || day > _layout.daysInMonth) return nullptr;
  return _dayCells[day];
}

CalendarWeekSummaryCell* CalendarGrid::weekCell(int row) const {
  if (!_showWeekSummary || row < 0 || row >= _layout.rows) return nullptr;
  return _weekCells[row];
}

std::set<int> CalendarGrid::daysToHighlight() const {
  if (_dragAnchorDay && _dragCurrentDay && *_dragAnchorDay != *_dragCurrentDay) {
    std::set<int> preview;
    for (int d = std::min(*_dragAnchorDay, *_dragCurrentDay); d <= std::max(*_dragAnchorDay, *_dragCurrentDay); ++d)
      preview.insert(d);
    return preview;
  }
  return _highlightedDays;
}

CalendarDayCell* CalendarGrid::_cellFor(int day) {
  if (!_dayCells[day]) {
    auto* cell = new CalendarDayCell(_container, _metricModeProvider, this);
    cell->installEventFilter(this);
    cell->setOnTap([this, day] {
      if (_onDayTap) _onDayTap(day);
    });
    _dayCells[day] = cell;
  }
  return _dayCells[day];
}

void CalendarGrid::_rebuild() {
  const int64_t monthStart = _container.read(state::selectedMonthProvider);
  const DateTimeFields f = fieldsAt(monthStart, localZone());
  const auto& settings = state::displaySettingsOrDefault(_container.read(state::calendarDisplaySettingsProvider));
  const auto& days = _container.read(state::calendarMonthDaysProvider);
  _layout = calendar::monthLayout(f.year, f.month, settings.firstDayOfWeek);
  _showWeekSummary = settings.showWeekSummary;

  for (int d = 1; d <= 31; ++d) {
    if (d > _layout.daysInMonth) {
      if (_dayCells[d]) _dayCells[d]->hide();
      continue;
    }
    auto it = days.find(d);  // keys outside the month never reach a cell
    CalendarDayCell* cell = _cellFor(d);
    cell->setDay(d, it == days.end() ? std::nullopt : std::optional<CalendarDay>(it->second), f.year, f.month);
    cell->show();
  }
  for (int r = 0; r < 6; ++r) {
    const bool shown = _showWeekSummary && r < _layout.rows;
    if (!shown) {
      if (_weekCells[r]) _weekCells[r]->hide();
      continue;
    }
    if (!_weekCells[r]) {
      _weekCells[r] = new CalendarWeekSummaryCell(_container, _metricModeProvider, this);
      _weekCells[r]->installEventFilter(this);
    }
    std::vector<CalendarDay> rowDays;
    for (int i = 0; i < 7; ++i) {
      const int d = _layout.dayAt(r, i);
      if (d == 0) continue;
      auto it = days.find(d);
      if (it != days.end() && it->second.tradesCount > 0) rowDays.push_back(it->second);
    }
    _weekCells[r]->setSummary(state::summarizeWeek(r + 1, rowDays));
    _weekCells[r]->show();
  }
  _applyHighlights();
  _layoutCells();
  updateGeometry();
  update();
}

void CalendarGrid::_applyHighlights() {
  const std::set<int> days = daysToHighlight();
  for (int d = 1; d <= _layout.daysInMonth; ++d)
    if (_dayCells[d]) _dayCells[d]->setHighlighted(days.count(d) > 0);
}

double CalendarGrid::_columnWidth() const {
  const int columns = _showWeekSummary ? 8 : 7;
  const double free = width() - 6 * kGap - (_showWeekSummary ? kWeekGap : 0);
  return std::max(0.0, free / columns);
}

void CalendarGrid::_layoutCells() {
  const double colW = _columnWidth();
  _rowHeights.assign(_layout.rows, kMinCellHeight);
  for (int r = 0; r < _layout.rows; ++r) {
    int h = kMinCellHeight;
    for (int i = 0; i < 7; ++i)
      if (int d = _layout.dayAt(r, i)) h = std::max(h, _dayCells[d]->contentHeight());
    if (_showWeekSummary && _weekCells[r]) h = std::max(h, _weekCells[r]->contentHeight());
    _rowHeights[r] = h;
  }
  double y = kHeaderHeight + kHeaderGap;
  for (int r = 0; r < _layout.rows; ++r) {
    for (int i = 0; i < 7; ++i) {
      const int d = _layout.dayAt(r, i);
      if (!d) continue;
      const int x0 = int(std::round(i * (colW + kGap)));
      const int x1 = int(std::round(i * (colW + kGap) + colW));
      _dayCells[d]->setGeometry(x0, int(y), std::max(0, x1 - x0), _rowHeights[r]);
    }
    if (_showWeekSummary && _weekCells[r]) {
      const double x = 7 * colW + 6 * kGap + kWeekGap;
      _weekCells[r]->setGeometry(int(std::round(x)), int(y), int(std::round(colW)), _rowHeights[r]);
    }
    y += _rowHeights[r] + kGap;
  }
}

int CalendarGrid::_totalHeight() const {
  int h = kHeaderHeight + kHeaderGap;
  for (size_t r = 0; r < _rowHeights.size(); ++r) h += _rowHeights[r] + (r ? kGap : 0);
  return h;
}

QSize CalendarGrid::sizeHint() const { return {7 * 100, _totalHeight()}; }

void CalendarGrid::resizeEvent(QResizeEvent*) { _layoutCells(); }

void CalendarGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(calendar::calendarFont(11, QFont::DemiBold));
  p.setPen(calendar::color::neutral);
  const double colW = _columnWidth();
  for (int i = 0; i < 7; ++i)
    p.drawText(QRectF(i * (colW + kGap), 0, colW, kHeaderHeight), Qt::AlignCenter,
               QString::fromStdString(_layout.headerLabels[i]));
}

std::optional<int> CalendarGrid::_dayAtGlobal(const QPointF& global) const {
  const QPointF pos = mapFromGlobal(global);
  for (int d = 1; d <= _layout.daysInMonth; ++d) {
    const CalendarDayCell* cell = _dayCells[d];
    if (!cell || cell->isHidden()) continue;
    const QRect g = cell->geometry();
    // Left and top edges belong to the cell, right and bottom to what follows.
    if (pos.x() >= g.x() && pos.x() < g.x() + g.width() && pos.y() >= g.y() && pos.y() < g.y() + g.height()) return d;
  }
  return std::nullopt;
}

void CalendarGrid::_pointer(QEvent* event) {
  auto* e = static_cast<QMouseEvent*>(event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {  // the second press of a quick double click
      if (e->button() != Qt::LeftButton) return;
      _dragAnchorDay = _dayAtGlobal(e->globalPosition());
      _dragCurrentDay = _dragAnchorDay;
      _applyHighlights();
      return;
    }
    case QEvent::MouseMove: {
      if (!_dragAnchorDay) return;
      const auto day = _dayAtGlobal(e->globalPosition());
      if (day && day != _dragCurrentDay) {
        _dragCurrentDay = day;
        _applyHighlights();
      }
      return;
    }
    case QEvent::MouseButtonRelease: {
      if (!_dragAnchorDay || e->button() != Qt::LeftButton) return;
      const int anchor = *_dragAnchorDay;
      const int end = _dragCurrentDay.value_or(anchor);
      _dragAnchorDay.reset();
      _dragCurrentDay.reset();
      _applyHighlights();
      if (anchor != end && _onRangeSelected) _onRangeSelected(std::min(anchor, end), std::max(anchor, end));
      return;
    }
    default:
      return;
  }
}

bool CalendarGrid::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      _pointer(event);
      break;
    case QEvent::Hide:
      // A drag cut off by the grid going away is cancelled without a report.
      if (watched == this && _dragAnchorDay) {
        _dragAnchorDay.reset();
        _dragCurrentDay.reset();
        _applyHighlights();
      }
      break;
    default:
      break;
  }
  return false;  // the cells still get every event
}

}  // namespace vp

// Compiled here rather than with every other moc output: that unit would meet a second,
// unrelated CalendarDay from the trade form.
#include "moc_calendar_grid.cpp"
