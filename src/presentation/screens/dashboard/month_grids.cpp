/*
 * Draws the dashboard's month overviews and turns taps on them into a new period. The year grid
 * stacks blocks of twelve tiles, the other grid lays out mini months, and the quarter grid wraps
 * the latter. Each grid reads days, mode, currency and columns from the container, works out the
 * figures and pushes them down; tiles and blocks hold only what they paint. A tap goes the other
 * way: it writes the selected month, date range and period holders. Grid heights follow from the
 * width and the number of months or years.
 */
#include "presentation/screens/dashboard/month_grids.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "domain/utils/time_utils.h"
#include "presentation/screens/calendar/calendar_paint.h"
#include "presentation/screens/calendar/calendar_year_view.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/listen_while_shown.h"
#include "state/providers/calendar_display_settings_provider.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp {

namespace {

// These sizes are used by both YearBlock::blockHeight and YearBlock::resizeEvent, which have to
// agree or the second row of tiles is cut off.
constexpr int kTitleRow = 18;
constexpr int kTitleGap = 8;
constexpr int kRowGap = 4;
constexpr int kTileGap = 4;
constexpr int kTilePadX = 10;
constexpr int kTilePadY = 6;

bool moneyMode(state::ProviderContainer& c, const MetricModeProvider& p) { return c.read(p) == MetricMode::pnl; }

}  // namespace

void openDashboardMonth(state::ProviderContainer& container, int64_t monthStartMs) {
  // Any moment in the month will do: it is reduced to year and month in the local zone, then to
  // the month's start.
  const DateTimeFields f = fieldsAt(monthStartMs, localZone());
  const int64_t start = dashboard::monthStart(f.year, f.month);
  container.notifier(state::selectedMonthProvider).set(start);
  container.notifier(state::customDateRangeProvider).set(dashboard::monthRange(start));
  // The period is written last, so whoever reacts to the change to custom finds the month and
  // range already in place.
  container.notifier(state::selectedPeriodProvider).set(Period::custom);
}

void openDashboardToday(state::ProviderContainer& container) {
  container.notifier(state::selectedMonthProvider).set(state::startOfLocalMonth(nowMs()));
  // The custom range is cleared before the period changes, so no old range stays behind under
  // "today".
  container.notifier(state::customDateRangeProvider).set(std::nullopt);
  container.notifier(state::selectedPeriodProvider).set(Period::today);
}

void tapDashboardDay(state::ProviderContainer& container, int day) {
  const int64_t month = container.read(state::selectedMonthProvider);
  const auto& view = container.read(state::dashboardSelectedRangeProvider);
  // The new range depends on the days highlighted before the tap, and is worked out before set
  // runs. The view is a reference into the container's state, so don't use it after the holders
  // have been written.
  container.notifier(state::customDateRangeProvider).set(dashboard::dayTapRange(month, view.highlightedDays, day));
  container.notifier(state::selectedPeriodProvider).set(Period::custom);
}

// Both days are day numbers within the selected month, not timestamps.
void selectDashboardDays(state::ProviderContainer& container, int firstDay, int lastDay) {
  const int64_t month = container.read(state::selectedMonthProvider);
  container.notifier(state::customDateRangeProvider).set(dashboard::dayRange(month, firstDay, lastDay));
  container.notifier(state::selectedPeriodProvider).set(Period::custom);
}

// ---- tile ----

MonthTile::MonthTile(int year, int month, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _year(year), _month(month), _onTap(std::move(onTap)) {
  setMinimumHeight(kMinHeight);
}

// A year block passes data to all twelve tiles on every rebuild; this comparison limits the
// repaint to the tiles whose data differ.
void MonthTile::setData(std::optional<dashboard::MonthAgg> aggregate, bool inRange, bool money,
                        std::optional<std::string> currency, bool hasColumn) {
  if (aggregate == _aggregate && inRange == _inRange && money == _money && currency == _currency &&
      hasColumn == _hasColumn)
    return;
  _aggregate = aggregate;
  _inRange = inRange;
  _money = money;
  _currency = std::move(currency);
  _hasColumn = hasColumn;
  update();
}

// Worked out on each call and not stored, because the hover state changes without setData. A month
// with no aggregate is passed as a null pointer.
dashboard::MonthTileContent MonthTile::content() const {
  return dashboard::monthTileContent(_month, _aggregate ? &*_aggregate : nullptr, _inRange, _money, _currency,
                                     _hasColumn, hovered());
}

void MonthTile::paintEvent(QPaintEvent*) {
  const dashboard::MonthTileContent c = content();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF box = QRectF(rect());
  p.setPen(Qt::NoPen);
  p.setBrush(c.background);
  p.drawRoundedRect(box, 14, 14);
  if (c.bordered) {
    p.setPen(QPen(dashboard::color::inRangeBorder, 2));
    p.setBrush(Qt::NoBrush);
    // A 2 px pen reaches 1 px to each side of its line, so the inset of 1 puts the border's outer
    // edge on the tile's edge. The radius shrinks from 14 to 13 to keep the corners parallel.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 13, 13);
  }
  const QRectF inner = box.adjusted(kTilePadX, kTilePadY, -kTilePadX, -kTilePadY);

  QFont nameFont = calendar::calendarFont(11, QFont::DemiBold);
  nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  const QFontMetricsF nm(nameFont);
  // The count is measured first because the name gets what is left: with 80 px inside and a count
  // 12 px wide, the name is elided at 64. Without a count it has the full width.
  double countW = 0;
  const QFont countFont = calendar::calendarFont(10, QFont::Medium, true);
  if (!c.countText.empty()) {
    countW = QFontMetricsF(countFont).horizontalAdvance(QString::fromStdString(c.countText));
    p.setFont(countFont);
    p.setPen(colors::withOpacity(colors::white, 0.55));
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), nm.height()), Qt::AlignRight | Qt::AlignVCenter,
               QString::fromStdString(c.countText));
  }
  p.setFont(nameFont);
  p.setPen(c.nameColor);
  const QString name = nm.elidedText(QString::fromLatin1(c.name.c_str()), Qt::ElideRight,
                                     std::max(0.0, inner.width() - countW - (countW > 0 ? 4 : 0)));
  p.drawText(QRectF(inner.left(), inner.top(), inner.width(), nm.height()), Qt::AlignLeft | Qt::AlignVCenter, name);

  // A tile without a figure is finished here, with its name and perhaps a count.
  if (!c.value) return;
  // Scaled down as a whole, never cut, when the tile is narrower than the figure.
  const QFont valueFont = calendar::calendarFont(13, QFont::Bold, true);
  const QFontMetricsF vm(valueFont);
  const QString value = QString::fromStdString(c.value->text);
  const double w = vm.horizontalAdvance(value);
  // A figure 100 px wide in 75 px of room is drawn at 0.75; a narrower one keeps its size and is
  // not enlarged.
  const double scale = w > inner.width() && w > 0 ? std::max(0.0, inner.width()) / w : 1.0;
  p.save();
  // The origin moves to the bottom left corner before scaling, so the figure shrinks towards that
  // corner. Drawing at minus the descent rests the lowest part of the text on the bottom edge.
  p.translate(inner.left(), inner.bottom());
  p.scale(scale, scale);
  p.setFont(valueFont);
  p.setPen(c.value->color);
  p.drawText(QPointF(0, -vm.descent()), value);
  p.restore();
}

// ---- year block ----

YearBlock::YearBlock(int year, std::function<void(int64_t)> openMonth, QWidget* parent)
    : QWidget(parent), _year(year) {
  // Month m sits at index m - 1. Each tile's callback holds its own copy of openMonth and passes
  // the start of its month.
  for (int m = 1; m <= 12; ++m)
    _tiles[m - 1] = new MonthTile(year, m, [openMonth, year, m] { openMonth(dashboard::monthStart(year, m)); }, this);
  setMinimumHeight(blockHeight());
}

// A title row, its gap and two rows of six tiles with one gap between them. The height doesn't
// depend on the width.
int YearBlock::blockHeight() { return kTitleRow + kTitleGap + 2 * MonthTile::kMinHeight + kRowGap; }

void YearBlock::setData(const std::map<int, dashboard::MonthAgg>& aggregates, const std::set<int>& inRange,
                        bool money, const std::optional<std::string>& currency, bool hasColumn) {
  for (int m = 1; m <= 12; ++m) {
    const int key = dashboard::monthKey(_year, m);
    auto it = aggregates.find(key);
    // A month missing from the map gets nullopt, which also clears figures the tile had from
    // earlier data.
    _tiles[m - 1]->setData(it == aggregates.end() ? std::nullopt : std::optional(it->second), inRange.count(key) > 0,
                           money, currency, hasColumn);
  }
  const auto text = dashboard::yearTotalText(dashboard::yearTotal(_year, aggregates, inRange, money), money,
                                             hasColumn, currency);
  // The block paints only the title row itself, so it needs a repaint only for a new total; the
  // tiles look after their own.
  if (text != _totalText) {
    _totalText = text;
    update();
  }
}

void YearBlock::resizeEvent(QResizeEvent*) {
  const double tileW = std::max(0.0, (width() - 5.0 * kTileGap) / 6.0);
  for (int i = 0; i < 12; ++i) {
    const int row = i / 6, col = i % 6;
    // Both edges are rounded from the exact position, so rounding errors don't add up across the
    // row. At width 503 a tile is 80.5 wide: the second runs from 85 to 165 and the sixth ends
    // exactly at 503.
    const int x0 = static_cast<int>(std::round(col * (tileW + kTileGap)));
    const int x1 = static_cast<int>(std::round(col * (tileW + kTileGap) + tileW));
    const int y = kTitleRow + kTitleGap + row * (MonthTile::kMinHeight + kRowGap);
    _tiles[i]->setGeometry(x0, y, std::max(0, x1 - x0), MonthTile::kMinHeight);
  }
}

void YearBlock::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF row(2, 0, std::max(0, width() - 4), kTitleRow);
  p.setFont(calendar::calendarFont(13, QFont::DemiBold));
  p.setPen(colors::white);
  p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, QString::number(_year));
  p.setFont(calendar::calendarFont(12, QFont::DemiBold, true));
  p.setPen(_totalText.color);
  p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(_totalText.text));
}

// ---- multi-year grid ----

namespace {

// What every month grid's figures are made of: the days, the metric mode, the currency and
// the columns that decide the result.
template <class F>
void listenToMonthFigures(state::ProviderContainer& container, const MetricModeProvider& mode, const F& rebuild,
                          std::vector<state::Subscription>& subs) {
  // Both grids read these four sources in _rebuild. A further source read there needs a listen as
  // well, or the grid keeps old figures when it changes; the mini months add the display settings
  // for themselves.
  subs.push_back(container.listen(state::calendarAllDaysProvider, rebuild));
  subs.push_back(container.listen(mode, rebuild));
  subs.push_back(container.listen(state::activeCurrencySymbolProvider, rebuild));
  subs.push_back(container.listen(state::timeAnalysisColumnsProvider, rebuild));
}

}  // namespace

// The month keys and years are computed from the _months member, as the parameter has been moved
// from by then. Members are initialised in the order they are declared, so _months must stay
// declared before the two.
MultiYearMonthGrid::MultiYearMonthGrid(state::ProviderContainer& container, std::vector<int64_t> months,
                                       std::optional<MetricModeProvider> metricModeProvider, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _metricModeProvider(metricModeProvider.value_or(state::dashboardMetricModeProvider)),
      _months(std::move(months)),
      _inRange(dashboard::monthKeysOf(_months)),
      _years(dashboard::yearsOf(_months)) {
  // A turn apart, with a rest between, so the frame of the first ones is painted meanwhile.
  _nextSlice.setSingleShot(true);
  _nextSlice.setInterval(12);
  // The timer fires once per start; _makeBlocks starts it again as long as blocks are left to
  // build.
  connect(&_nextSlice, &QTimer::timeout, this, [this] { _makeBlocks(kBlocksPerSlice); });
  auto rebuild = [this](const auto&) { _rebuild(); };
  new ListenWhileShown(
      this,
      [this, rebuild](std::vector<state::Subscription>& subs) {
        listenToMonthFigures(_container, _metricModeProvider, rebuild, subs);
      },
      [this] { _rebuild(); });
  // Has to run before the first blocks are made, since _makeBlocks hands them the figures that
  // _rebuild stores in the members.
  _rebuild();
  _makeBlocks(kBlocksPerSlice);
}

void MultiYearMonthGrid::openMonth(int64_t monthStartMs) { openDashboardMonth(_container, monthStartMs); }

// The figures are kept in members and not just passed on, because blocks built in a later slice
// need them too. Only the blocks that exist so far are updated here.
void MultiYearMonthGrid::_rebuild() {
  _money = moneyMode(_container, _metricModeProvider);
  _aggregates = dashboard::monthAggregates(_container.read(state::calendarAllDaysProvider));
  _hasColumn = calendar::hasResultColumn(_container.read(state::timeAnalysisColumnsProvider), _money);
  _currency = _container.read(state::activeCurrencySymbolProvider);
  for (YearBlock* b : _blocks) b->setData(_aggregates, _inRange, _money, _currency, _hasColumn);
}

void MultiYearMonthGrid::_makeBlocks(size_t count) {
  // Building goes on where the last slice stopped: the number of blocks so far is the index of the
  // next year.
  const size_t first = _blocks.size();
  for (size_t i = first; i < _years.size() && i < first + count; ++i) {
    auto* b = new YearBlock(_years[i], [this](int64_t m) { openMonth(m); }, this);
    b->setData(_aggregates, _inRange, _money, _currency, _hasColumn);
    _blocks.push_back(b);
  }
  _placeBlocks();
  // Qt doesn't show a child by itself when it is added to a parent that is already visible.
  // Showing comes after placing, so a new block doesn't appear at the wrong spot first.
  for (size_t i = first; i < _blocks.size(); ++i) _blocks[i]->show();
  if (buildingBlocks()) _nextSlice.start();
}

int MultiYearMonthGrid::heightForWidth(int) const {
  // Counts all years and not just the blocks built so far, so the height stays the same while
  // further slices arrive. Three years take three blocks and two gaps.
  const int n = static_cast<int>(_years.size());
  return n == 0 ? 0 : n * YearBlock::blockHeight() + (n - 1) * dashboard::kYearBlockGap;
}

void MultiYearMonthGrid::resizeEvent(QResizeEvent*) {
  _placeBlocks();
  // Asks the layout for another pass only when the minimum height doesn't fit this width; without
  // the test every resize would ask for one.
  if (minimumHeight() != heightForWidth(width())) updateGeometry();
}

void MultiYearMonthGrid::_placeBlocks() {
  int y = 0;
  for (YearBlock* b : _blocks) {
    b->setGeometry(0, y, width(), YearBlock::blockHeight());
    y += YearBlock::blockHeight() + dashboard::kYearBlockGap;
  }
}

// ---- mini months ----

MultiMonthsGrid::MultiMonthsGrid(state::ProviderContainer& container, std::vector<int64_t> months,
                                 std::map<int, std::set<int>> highlightsByMonth,
                                 std::optional<MetricModeProvider> metricModeProvider, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _metricModeProvider(metricModeProvider.value_or(state::dashboardMetricModeProvider)),
      _months(std::move(months)),
      _highlightsByMonth(std::move(highlightsByMonth)) {
  // Tiles must exist before _rebuild, which writes to one tile for each month by index.
  _makeTiles();
  auto rebuild = [this](const auto&) { _rebuild(); };
  new ListenWhileShown(
      this,
      [this, rebuild](std::vector<state::Subscription>& subs) {
        listenToMonthFigures(_container, _metricModeProvider, rebuild, subs);
        subs.push_back(_container.listen(state::calendarDisplaySettingsProvider, rebuild));
      },
      [this] { _rebuild(); });
  _rebuild();
}

void MultiMonthsGrid::setMonths(std::vector<int64_t> months, std::map<int, std::set<int>> highlightsByMonth) {
  if (months == _months && highlightsByMonth == _highlightsByMonth) return;
  // With the same number of months the tiles are kept and only get new contents. Otherwise they
  // are made anew before _rebuild, as it indexes them by month, and then placed, because new tiles
  // have no geometry yet and the number of rows may differ.
  const bool sameCount = months.size() == _months.size();
  _months = std::move(months);
  _highlightsByMonth = std::move(highlightsByMonth);
  if (!sameCount) _makeTiles();
  _rebuild();
  if (!sameCount) {
    _layoutTiles();
    updateGeometry();
  }
}

void MultiMonthsGrid::_makeTiles() {
  // Deleted later and not at once, because a tap can change the months and so lead here while the
  // tapped tile's own handler is still running.
  for (MiniMonth* t : _tiles) t->deleteLater();
  _tiles.clear();
  for (size_t i = 0; i < _months.size(); ++i) {
    // The callback keeps the index and looks the month up when tapped, so a tile that is reused by
    // setMonths opens its current month. The bounds test covers an old tile that still waits for
    // deletion after the list has become shorter.
    auto* t = new MiniMonth({}, [this, i] {
      if (i < _months.size()) onTileTap(_months[i]);
    }, this);
    t->show();
    _tiles.push_back(t);
  }
}

void MultiMonthsGrid::onTileTap(int64_t monthStartMs) { openDashboardMonth(_container, monthStartMs); }

void MultiMonthsGrid::_rebuild() {
  const bool money = moneyMode(_container, _metricModeProvider);
  const auto& settings = state::displaySettingsOrDefault(_container.read(state::calendarDisplaySettingsProvider));
  const bool hasColumn = calendar::hasResultColumn(_container.read(state::timeAnalysisColumnsProvider), money);
  const auto& currency = _container.read(state::activeCurrencySymbolProvider);
  const auto byMonth = dashboard::daysByMonth(_months, _container.read(state::calendarAllDaysProvider));
  // Read once, so all tiles agree on the current day even when midnight passes during the loop.
  const int64_t today = nowMs();
  for (size_t i = 0; i < _months.size(); ++i) {
    const DateTimeFields f = fieldsAt(_months[i], localZone());
    // The same key finds the month's days and its highlights, so a caller must build
    // highlightsByMonth with dashboard::monthKey.
    const int key = dashboard::monthKey(f.year, f.month);
    MiniMonthParams p;
    p.year = f.year;
    p.month = f.month;
    if (auto it = byMonth.find(key); it != byMonth.end()) p.days = it->second;
    // Needs the days set just above; a month without any is summarised from an empty list.
    p.summary = dashboard::summarizeMonth(p.days);
    p.isPnl = money;
    p.currency = currency;
    p.hasResultColumn = hasColumn;
    p.showColorCoding = settings.showColorCoding;
    p.firstDayOfWeek = settings.firstDayOfWeek;
    p.now = today;
    if (auto it = _highlightsByMonth.find(key); it != _highlightsByMonth.end()) p.highlightedDays = it->second;
    _tiles[i]->setParams(std::move(p));
  }
}

int MultiMonthsGrid::heightForWidth(int width) const {
  // With no rows the gap term below would make the height negative.
  if (_months.empty()) return 0;
  const int cols = columns();
  const int tileH = MiniMonth::heightForTileWidth(dashboard::multiMonthsTileWidth(width, cols));
  // Rounds up, so a last row that is only partly filled counts in full: seven months in three
  // columns give (7 + 2) / 3 = 3 rows.
  const int rows = (static_cast<int>(_months.size()) + cols - 1) / cols;
  return rows * tileH + (rows - 1) * dashboard::kMultiMonthsLineGap;
}

void MultiMonthsGrid::resizeEvent(QResizeEvent*) { _layoutTiles(); }

// Uses the same tile width, tile height and line gap as heightForWidth, so the rows fill the
// height that was promised to the layout. The two have to change together.
void MultiMonthsGrid::_layoutTiles() {
  if (_tiles.empty()) return;
  const int cols = columns();
  const int tileW = dashboard::multiMonthsTileWidth(width(), cols);
  const int tileH = MiniMonth::heightForTileWidth(tileW);
  for (size_t i = 0; i < _tiles.size(); ++i) {
    // Fills row by row: with three columns, index 4 lands in row 1, column 1, both counted from 0.
    const int r = static_cast<int>(i) / cols, c = static_cast<int>(i) % cols;
    _tiles[i]->setGeometry(c * (tileW + dashboard::kMultiMonthsGap), r * (tileH + dashboard::kMultiMonthsLineGap),
                           tileW, tileH);
  }
  if (minimumHeight() != heightForWidth(width())) updateGeometry();
}

// ---- quarter ----

QuarterMiniGrid::QuarterMiniGrid(state::ProviderContainer& container,
                                 std::optional<MetricModeProvider> metricModeProvider, QWidget* parent)
    : QWidget(parent),
      _grid(new MultiMonthsGrid(container, dashboard::quarterMonths(container.read(state::selectedMonthProvider)), {},
                                metricModeProvider, this)) {
  // The grid is built from the month selected at construction, and this subscription moves it on
  // afterwards. A tap on a tile also writes the selected month and so comes back here; when that
  // yields the same months, setMonths returns at once. The callback uses _grid, so the
  // subscription is held in a member of this widget.
  _subs.push_back(container.listen(state::selectedMonthProvider, [this](int64_t month) {
    _grid->setMonths(dashboard::quarterMonths(month));
  }));
}

void QuarterMiniGrid::resizeEvent(QResizeEvent*) {
  // The inner grid isn't in a layout, so it has to be given the full area by hand on each resize.
  _grid->setGeometry(rect());
  if (minimumHeight() != heightForWidth(width())) updateGeometry();
}

}  // namespace vp

// Compiled here rather than with every other moc output: that unit would meet a second,
// unrelated CalendarDay from the trade form.
#include "moc_month_grids.cpp"
