#pragma once
// The selected month as a grid of day cells with an optional week-summary column. It
// reports taps and drags over days to its owner and never writes state itself.
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "presentation/screens/calendar/calendar_month_summary.h"
#include "presentation/widgets/kit_control.h"

namespace vp {

// One day of the displayed month: its number, result lines and trade-count line on a tint
// by the sign of the result. Follows `metricModeProvider`, the display settings, the
// active currency and the template's columns.
class CalendarDayCell : public KitControl {
  Q_OBJECT
 public:
  CalendarDayCell(state::ProviderContainer& container, MetricModeProvider metricModeProvider,
                  QWidget* parent = nullptr);
  // `year`/`month` are the displayed month's.
  void setDay(int day, std::optional<CalendarDay> data, int year, int month);
  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
  void setHighlighted(bool highlighted);

  int day() const { return _day; }
  bool isHighlighted() const { return _highlighted; }
  bool isToday() const;
  const calendar::DayCellContent& content() const { return _content; }
  int contentHeight() const;
  QSize sizeHint() const override { return {80, contentHeight()}; }
  // The day as a screen reader says it: "May 4, 2026", then its result when it has trades.
  QString accessibleLabel() const override;

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override;

 private:
  void _refresh();

  state::ProviderContainer& _container;
  MetricModeProvider _metricModeProvider;
  std::vector<state::Subscription> _subs;
  int _day = 1, _year = 2000, _month = 1;
  std::optional<CalendarDay> _data;
  bool _highlighted = false;
  calendar::DayCellContent _content;
  Qt::Alignment _align = Qt::AlignLeft;
  std::function<void()> _onTap;
};

class CalendarGrid : public QWidget {
  Q_OBJECT
 public:
  // `onRangeSelected` gets the first and last day of a drag over more than one day.
  CalendarGrid(state::ProviderContainer& container, MetricModeProvider metricModeProvider,
               std::function<void(int)> onDayTap, std::function<void(int, int)> onRangeSelected,
               std::set<int> highlightedDays, QWidget* parent = nullptr);
  void setHighlightedDays(std::set<int> days);

  const calendar::MonthLayout& layout() const { return _layout; }
  // The cell of a day of the displayed month; null for a day it lacks.
  CalendarDayCell* dayCell(int day) const;
  // The week cell of a displayed row (from 0); null without the column.
  CalendarWeekSummaryCell* weekCell(int row) const;
  // The drag's span while one is under way over several days, else the owner's days.
  std::set<int> daysToHighlight() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void _rebuild();
  void _applyHighlights();
  void _layoutCells();
  std::optional<int> _dayAtGlobal(const QPointF& global) const;
  void _pointer(QEvent* event);
  CalendarDayCell* _cellFor(int day);
  double _columnWidth() const;
  int _totalHeight() const;

  state::ProviderContainer& _container;
  MetricModeProvider _metricModeProvider;
  std::function<void(int)> _onDayTap;
  std::function<void(int, int)> _onRangeSelected;
  std::set<int> _highlightedDays;
  std::vector<state::Subscription> _subs;

  calendar::MonthLayout _layout;
  bool _showWeekSummary = true;
  // Cells by day number, made on first use and kept: day numbers come back every month.
  std::array<CalendarDayCell*, 32> _dayCells{};
  std::array<CalendarWeekSummaryCell*, 6> _weekCells{};
  std::vector<int> _rowHeights;
  std::optional<int> _dragAnchorDay;
  std::optional<int> _dragCurrentDay;
};

}  // namespace vp
