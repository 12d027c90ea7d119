/*
 * Shows a year as twelve small month tiles and opens a month when its tile is tapped. The view
 * listens to the year's data, metric mode, currency, display settings and template columns; a
 * change in one of them runs _rebuild, which hands each tile a fresh set of params. A tile works
 * out its layout, fills and result from those params while painting and reads no provider itself.
 * A tap goes the other way, through openMonth into the selected month's provider. Tile sizes come
 * from the view's width, by the same helpers in the height calculation and in the placing.
 */
#include "presentation/screens/calendar/calendar_year_view.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "domain/utils/time_utils.h"
#include "presentation/screens/calendar/calendar_paint.h"
#include "presentation/theme/app_colors.h"
#include "state/providers/calendar_display_settings_provider.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp {

namespace {
constexpr int kPad = 8;
constexpr int kHeader = 16;
constexpr int kYearHeaderGap = 6;
constexpr int kInitials = 12;
constexpr int kInitialsGap = 2;
constexpr int kRows = 6;

// The padding comes off both sides before the split into seven columns: 216 gives 200 / 7, about
// 28.57. A tile narrower than its padding gets 0, not a negative size.
double slotSize(double tileWidth) { return std::max(0.0, (tileWidth - 2 * kPad) / 7.0); }
}  // namespace

// ---- tile ----

MiniMonth::MiniMonth(MiniMonthParams params, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _params(std::move(params)), _onTap(std::move(onTap)) {}

void MiniMonth::setParams(MiniMonthParams params) {
  if (params == _params) return;
  _params = std::move(params);
  update();
}

calendar::ResultText MiniMonth::result() const {
  const double value = _params.isPnl ? _params.summary.totalPnlNet : _params.summary.totalR;
  return calendar::formatResult(_params.currency, _params.summary.tradeCount >= 1, _params.isPnl,
                                _params.hasResultColumn, value);
}

MiniMonth::Slot MiniMonth::slot(int row, int column) const {
  const auto layout = calendar::monthLayout(_params.year, _params.month, _params.firstDayOfWeek);
  Slot s;
  s.day = layout.dayAt(row, column);
  if (!s.day) return s;
  auto it = _params.days.find(s.day);
  // A day without an entry passes null, which miniDayFill answers with no fill.
  const CalendarDay* data = it == _params.days.end() ? nullptr : &it->second;
  s.fill = calendar::miniDayFill(data, _params.isPnl, _params.hasResultColumn, _params.showColorCoding);
  // Today is judged from the time stored in the params, in the local zone, not from the clock at
  // painting.
  const DateTimeFields now = fieldsAt(_params.now, localZone());
  const bool today = now.year == _params.year && now.month == _params.month && now.day == s.day;
  s.bordered = today || _params.highlightedDays.count(s.day) > 0;
  return s;
}

int MiniMonth::heightForTileWidth(int width) {
  // Six rows are reserved whatever the month needs, so tiles of one width are equally high. For
  // 216 this is 52 + 6 * 28.57 = 223.4, rounded up to 224.
  return int(std::ceil(2 * kPad + kHeader + kYearHeaderGap + kInitials + kInitialsGap + kRows * slotSize(width)));
}

void MiniMonth::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF box = rect();
  p.setPen(Qt::NoPen);
  p.setBrush(calendar::color::tileBackground);
  p.drawRoundedRect(box, 8, 8);
  if (hoverProgress() > 0) {
    p.setBrush(colors::withOpacity(colors::white, 0.06 * hoverProgress()));
    p.drawRoundedRect(box, 8, 8);
  }
  const QRectF inner = box.adjusted(kPad, kPad, -kPad, -kPad);

  // Name at the left, cut with an ellipsis; the result right after it.
  const calendar::ResultText res = result();
  const QFont resultFont = calendar::calendarFont(11, QFont::DemiBold, true);
  const QString resultText = QString::fromStdString(res.text);
  // The result is measured first because the name gives way to it: the name gets what is left and
  // is cut when that is too little.
  const double resultW = QFontMetricsF(resultFont).horizontalAdvance(resultText);
  const QFont nameFont = calendar::calendarFont(12, QFont::DemiBold);
  const QFontMetricsF nm(nameFont);
  const QString fullName = QString::fromLatin1(calendar::monthNames()[std::clamp(_params.month, 1, 12) - 1]);
  const QString name = nm.elidedText(fullName, Qt::ElideRight, std::max(0.0, inner.width() - resultW - 6));
  const QRectF header(inner.left(), inner.top(), inner.width(), kHeader);
  p.setFont(nameFont);
  p.setPen(calendar::color::primaryText);
  p.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, name);
  // Measured on the shortened name, so the result stays right beside what is actually drawn.
  const double resultX = inner.left() + nm.horizontalAdvance(name) + 6;
  p.setFont(resultFont);
  p.setPen(res.color);
  p.drawText(QRectF(resultX, header.top(), std::max(0.0, inner.right() - resultX), kHeader),
             Qt::AlignLeft | Qt::AlignVCenter, resultText);

  // Takes the full tile width, as heightForTileWidth does; slotSize removes the padding itself.
  // Passing inner.width() would take it off twice.
  const double s = slotSize(box.width());
  const auto initials = calendar::miniWeekdayInitials(_params.firstDayOfWeek);
  const double initialsTop = header.bottom() + kYearHeaderGap;
  p.setFont(calendar::calendarFont(9, QFont::DemiBold));
  p.setPen(calendar::color::neutral);
  for (int i = 0; i < 7; ++i)
    p.drawText(QRectF(inner.left() + i * s, initialsTop, s, kInitials), Qt::AlignCenter,
               QString::fromStdString(initials[i]));

  const double gridTop = initialsTop + kInitials + kInitialsGap;
  const QFont dayFont = calendar::calendarFont(9, QFont::Normal, true);
  p.setFont(dayFont);
  for (int j = 0; j < kRows; ++j) {
    for (int k = 0; k < 7; ++k) {
      const Slot sl = slot(j, k);
      if (!sl.day) continue;
      const QRectF sq = QRectF(inner.left() + k * s, gridTop + j * s, s, s).adjusted(1, 1, -1, -1);
      p.setPen(Qt::NoPen);
      if (sl.fill) {
        p.setBrush(*sl.fill);
        p.drawRoundedRect(sq, 6, 6);
      }
      if (sl.bordered) {
        p.setPen(QPen(calendar::color::highlight, 1.5));
        // Without this the outline would also be filled with the brush set last, hiding the day's
        // own fill.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(sq, 6, 6);
      }
      p.setPen(sl.fill ? colors::withOpacity(colors::white, 0.92) : calendar::color::neutral);
      p.drawText(sq, Qt::AlignCenter, QString::number(sl.day));
    }
  }
}

// ---- year view ----

CalendarYearView::CalendarYearView(state::ProviderContainer& container,
                                   std::optional<MetricModeProvider> metricModeProvider, bool compact, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _metricModeProvider(metricModeProvider.value_or(state::calendarMetricModeProvider)),
      _compact(compact) {
  // The tiles must exist before _rebuild first runs, since it writes to all twelve. They are
  // children of this widget, which deletes them.
  for (int m = 1; m <= 12; ++m) _tiles[m - 1] = new MiniMonth({}, [this, m] { openMonth(m); }, this);
  auto rebuild = [this](const auto&) { _rebuild(); };
  // Each provider that _rebuild reads has a listener here. One added there needs its own, or its
  // changes wait for another provider to trigger a rebuild.
  _subs.push_back(_container.listen(state::calendarYearDataProvider, rebuild));
  _subs.push_back(_container.listen(_metricModeProvider, rebuild));
  _subs.push_back(_container.listen(state::activeCurrencySymbolProvider, rebuild));
  _subs.push_back(_container.listen(state::calendarDisplaySettingsProvider, rebuild));
  _subs.push_back(_container.listen(state::timeAnalysisColumnsProvider, rebuild));
  _rebuild();
}

void CalendarYearView::openMonth(int month) {
  DateTimeFields f;
  f.year = _year;
  f.month = std::clamp(month, 1, 12);
  // The month is selected through its first day, in local time, in the year that _rebuild last
  // stored.
  f.day = 1;
  _container.notifier(state::selectedMonthProvider).set(epochMsFromFields(f, localZone()));
}

void CalendarYearView::_rebuild() {
  const auto& data = _container.read(state::calendarYearDataProvider);
  const bool money = _container.read(_metricModeProvider) == MetricMode::pnl;
  const auto& settings = state::displaySettingsOrDefault(_container.read(state::calendarDisplaySettingsProvider));
  const bool hasColumn = calendar::hasResultColumn(_container.read(state::timeAnalysisColumnsProvider), money);
  const auto currency = _container.read(state::activeCurrencySymbolProvider);
  // Read once for all tiles, so that around midnight they agree on which day is today.
  const int64_t now = nowMs();
  _year = data.year;
  for (int m = 1; m <= 12; ++m) {
    // Starting from default params clears old figures: a month absent from the new year's maps
    // does not keep those of the year shown before.
    MiniMonthParams p;
    p.year = data.year;
    p.month = m;
    if (auto it = data.daysByMonth.find(m); it != data.daysByMonth.end()) p.days = it->second;
    if (auto it = data.monthSummaries.find(m); it != data.monthSummaries.end()) p.summary = it->second;
    p.isPnl = money;
    p.currency = currency;
    p.hasResultColumn = hasColumn;
    p.showColorCoding = settings.showColorCoding;
    p.firstDayOfWeek = settings.firstDayOfWeek;
    p.now = now;
    _tiles[m - 1]->setParams(std::move(p));
  }
}

int CalendarYearView::heightForWidth(int width) const {
  const int cols = calendar::yearColumns(width);
  const int tileH = MiniMonth::heightForTileWidth(calendar::yearTileWidth(width, cols));
  // Rounds up to whole rows. A width of 900 gives 4 columns, tiles of 216 by 224 and 3 rows, so 3
  // * 224 + 2 * 16 = 704.
  const int rows = (12 + cols - 1) / cols;
  return rows * tileH + (rows - 1) * calendar::kYearRowGap;
}

void CalendarYearView::resizeEvent(QResizeEvent*) { _layoutTiles(); }

void CalendarYearView::_layoutTiles() {
  const int cols = calendar::yearColumns(width());
  const int tileW = calendar::yearTileWidth(width(), cols);
  const int tileH = MiniMonth::heightForTileWidth(tileW);
  for (int i = 0; i < 12; ++i) {
    const int r = i / cols, c = i % cols;
    // Tiles fill row by row: at a width of 900, June (i = 5) is in row 1, column 1, at x = 228 and
    // y = 240. The steps must match heightForWidth, or the last row misses the reserved height.
    _tiles[i]->setGeometry(c * (tileW + calendar::kYearTileGap), r * (tileH + calendar::kYearRowGap), tileW, tileH);
  }
  // The height depends on the width through the column count and the tile size, so the parent
  // layout is told to ask again.
  if (minimumHeight() != heightForWidth(width())) updateGeometry();
}

}  // namespace vp

// Compiled here rather than with every other moc output: that unit would meet a second,
// unrelated CalendarDay from the trade form.
#include "moc_calendar_year_view.cpp"
