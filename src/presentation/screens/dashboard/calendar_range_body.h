#pragma once
// The view of the selected range a calendar host shows (year, quarter, month grid, fewer
// than 13 months, more), kept in place while the range only moves within its kind.
#include <QBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>

#include "presentation/screens/calendar/calendar_month_summary.h"
#include "presentation/screens/dashboard/dashboard_calendar_model.h"
#include "state/container/provider_container.h"
#include "state/providers/calendar_provider.h"

namespace vp {

class CalendarGrid;

class CalendarRangeBody {
 public:
  // The R/money switch each view follows: the year view and the month grid always take
  // one; the other grids take theirs or, without one, their own default.
  struct Modes {
    MetricModeProvider yearAndMonth;
    std::optional<MetricModeProvider> grids;
  };

  CalendarRangeBody(state::ProviderContainer& container, Modes modes, std::function<void(int)> onDayTap,
                    std::function<void(int, int)> onRangeSelected);

  // Shows `view` in `column` at `index` (-1: at the end). The old view may be the one whose
  // tap brought us here, so it goes once that returns.
  void show(const state::SelectedRangeView& view, QBoxLayout* column, int index);

  QWidget* body() const { return _body; }
  CalendarGrid* grid() const { return _grid; }

 private:
  bool _followInPlace(dashboard::CalendarViewKind kind, const state::SelectedRangeView& view);

  state::ProviderContainer& _container;
  Modes _modes;
  std::function<void(int)> _onDayTap;
  std::function<void(int, int)> _onRangeSelected;
  QWidget* _body = nullptr;
  CalendarGrid* _grid = nullptr;
  std::optional<state::SelectedRangeView> _shownView;
};

}  // namespace vp
