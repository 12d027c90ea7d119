#pragma once
// Calendars of several months at once: a grid of year blocks of month tiles for long
// ranges, a wrap of mini months for up to twelve, and the quarter of the selected month.
// Each reads the container it is given (a child scope works the same) and a metric-mode
// holder, the dashboard's when none is passed. A tap on a month opens it on the dashboard.
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "presentation/screens/calendar/calendar_month_summary.h"
#include "presentation/screens/dashboard/dashboard_calendar_model.h"
#include "presentation/widgets/kit_control.h"

namespace vp {

class MiniMonth;

// The three writes of opening a month, in this order: the selected month, the custom
// range of the whole month, the period `custom`.
void openDashboardMonth(state::ProviderContainer& container, int64_t monthStartMs);

// The month of today, no custom range, the period `today`.
void openDashboardToday(state::ProviderContainer& container);

// A tap on a day of the selected month, and a dragged run of its days: the custom range
// first, then the period `custom`.
void tapDashboardDay(state::ProviderContainer& container, int day);
void selectDashboardDays(state::ProviderContainer& container, int firstDay, int lastDay);

// One month of a year block: its short name, trade count and total on a tint by sign.
class MonthTile : public KitControl {
  Q_OBJECT
 public:
  MonthTile(int year, int month, std::function<void()> onTap, QWidget* parent = nullptr);
  void setData(std::optional<dashboard::MonthAgg> aggregate, bool inRange, bool money,
               std::optional<std::string> currency, bool hasColumn);
  int year() const { return _year; }
  int month() const { return _month; }
  dashboard::MonthTileContent content() const;
  QSize sizeHint() const override { return {120, kMinHeight}; }
  static constexpr int kMinHeight = 80;

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override;

 private:
  int _year, _month;
  std::function<void()> _onTap;
  std::optional<dashboard::MonthAgg> _aggregate;
  bool _inRange = false, _money = false, _hasColumn = false;
  std::optional<std::string> _currency;
};

// A year's title row with its total over the in-range months, and two rows of six tiles.
class YearBlock : public QWidget {
  Q_OBJECT
 public:
  YearBlock(int year, std::function<void(int64_t)> openMonth, QWidget* parent = nullptr);
  void setData(const std::map<int, dashboard::MonthAgg>& aggregates, const std::set<int>& inRange, bool money,
               const std::optional<std::string>& currency, bool hasColumn);
  int year() const { return _year; }
  MonthTile* tile(int month) const { return month >= 1 && month <= 12 ? _tiles[month - 1] : nullptr; }
  const dashboard::StyledText& totalText() const { return _totalText; }
  static int blockHeight();
  QSize sizeHint() const override { return {800, blockHeight()}; }
  QSize minimumSizeHint() const override { return {0, blockHeight()}; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  int _year;
  std::array<MonthTile*, 12> _tiles{};
  dashboard::StyledText _totalText;
};

// The years of a long range, oldest first. Their blocks are made a few at a time, the first
// ones at once and the rest a turn apart, so twenty years of tiles never hold the UI in one
// go; the grid takes the height of every year from the start.
class MultiYearMonthGrid : public QWidget {
  Q_OBJECT
 public:
  MultiYearMonthGrid(state::ProviderContainer& container, std::vector<int64_t> months,
                     std::optional<MetricModeProvider> metricModeProvider = std::nullopt, QWidget* parent = nullptr);
  void openMonth(int64_t monthStartMs);
  // The blocks made so far, oldest first.
  const std::vector<YearBlock*>& blocks() const { return _blocks; }
  // Whether some years' blocks are still to be made.
  bool buildingBlocks() const { return _blocks.size() < _years.size(); }
  const std::vector<int64_t>& months() const { return _months; }
  // Blocks made at once, and then in each later turn.
  static constexpr size_t kBlocksPerSlice = 4;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override;
  QSize sizeHint() const override { return {1000, heightForWidth(1000)}; }
  QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void _rebuild();
  void _makeBlocks(size_t count);
  void _placeBlocks();

  state::ProviderContainer& _container;
  MetricModeProvider _metricModeProvider;
  std::vector<int64_t> _months;
  std::set<int> _inRange;
  std::vector<int> _years;
  std::vector<YearBlock*> _blocks;
  QTimer _nextSlice;
  // What the blocks show, kept for the blocks made later.
  std::map<int, dashboard::MonthAgg> _aggregates;
  bool _money = false;
  bool _hasColumn = false;
  std::optional<std::string> _currency;
};

class MultiMonthsGrid : public QWidget {
  Q_OBJECT
 public:
  // `highlightsByMonth`: month key -> day numbers to mark. Without months it shows nothing.
  MultiMonthsGrid(state::ProviderContainer& container, std::vector<int64_t> months,
                  std::map<int, std::set<int>> highlightsByMonth = {},
                  std::optional<MetricModeProvider> metricModeProvider = std::nullopt, QWidget* parent = nullptr);
  void setMonths(std::vector<int64_t> months, std::map<int, std::set<int>> highlightsByMonth = {});
  void onTileTap(int64_t monthStartMs);
  const std::vector<int64_t>& months() const { return _months; }
  int columns() const { return dashboard::multiMonthsColumns(_months.size()); }
  MiniMonth* tile(size_t index) const { return index < _tiles.size() ? _tiles[index] : nullptr; }
  size_t tileCount() const { return _tiles.size(); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {1000, heightForWidth(1000)}; }
  QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void _makeTiles();
  void _rebuild();
  void _layoutTiles();

  state::ProviderContainer& _container;
  MetricModeProvider _metricModeProvider;
  std::vector<int64_t> _months;
  std::map<int, std::set<int>> _highlightsByMonth;
  std::vector<MiniMonth*> _tiles;
};

// The three months of the quarter of the selected month.
class QuarterMiniGrid : public QWidget {
  Q_OBJECT
 public:
  explicit QuarterMiniGrid(state::ProviderContainer& container,
                           std::optional<MetricModeProvider> metricModeProvider = std::nullopt,
                           QWidget* parent = nullptr);
  MultiMonthsGrid* grid() const { return _grid; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _grid->heightForWidth(width); }
  QSize sizeHint() const override { return _grid->sizeHint(); }
  QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  MultiMonthsGrid* _grid;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
