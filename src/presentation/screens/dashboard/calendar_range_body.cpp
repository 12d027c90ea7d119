/*
 * Keeps one calendar widget for the selected range in a host's column and decides on each show
 * whether it can stay. show() asks _followInPlace() first: if the kind of view is unchanged, the
 * widget is updated or left to itself, otherwise it is dropped and another is built. _body, _grid
 * and _shownView describe the same widget and must change together; _grid is set only for a single
 * month.
 */
#include "presentation/screens/dashboard/calendar_range_body.h"

#include "presentation/screens/calendar/calendar_grid.h"
#include "presentation/screens/calendar/calendar_year_view.h"
#include "presentation/screens/dashboard/month_grids.h"

namespace vp {

using dashboard::CalendarViewKind;

CalendarRangeBody::CalendarRangeBody(state::ProviderContainer& container, Modes modes,
                                     std::function<void(int)> onDayTap, std::function<void(int, int)> onRangeSelected)
    : _container(container),
      _modes(std::move(modes)),
      _onDayTap(std::move(onDayTap)),
      _onRangeSelected(std::move(onRangeSelected)) {}

bool CalendarRangeBody::_followInPlace(CalendarViewKind kind, const state::SelectedRangeView& view) {
  if (!_body || !_shownView || dashboard::viewKind(*_shownView) != kind) return false;
  switch (kind) {
    // These follow the selected month by themselves.
    case CalendarViewKind::singleMonth:
      // _grid is set here, because the last view shown was also a single month. An unchanged set
      // of days is not pushed again.
      if (view.highlightedDays != _shownView->highlightedDays) _grid->setHighlightedDays(view.highlightedDays);
      return true;
    case CalendarViewKind::year:
    case CalendarViewKind::quarter: return true;
    case CalendarViewKind::multiMonths:
      static_cast<MultiMonthsGrid*>(_body)->setMonths(*view.months, view.monthHighlights);
      return true;
    // Here the months are handed over at construction, so a different list asks for a new widget.
    case CalendarViewKind::multiYear: return view.months == _shownView->months;
  }
  return false;
}

void CalendarRangeBody::show(const state::SelectedRangeView& view, QBoxLayout* column, int index) {
  QWidget* parent = column->parentWidget();
  const auto kind = dashboard::viewKind(view);
  if (_followInPlace(kind, view)) {
    // Stored even when the widget stays, since the next call compares against the latest view.
    _shownView = view;
    return;
  }
  if (_body) {
    // Taken out of the layout at once, as deletion comes later and the old widget would still hold
    // its slot when the new one is inserted.
    column->removeWidget(_body);
    _body->hide();
    _body->deleteLater();
    _body = nullptr;
    _grid = nullptr;
  }
  switch (kind) {
    case CalendarViewKind::year: _body = new CalendarYearView(_container, _modes.yearAndMonth, false, parent); break;
    case CalendarViewKind::quarter: _body = new QuarterMiniGrid(_container, _modes.grids, parent); break;
    case CalendarViewKind::singleMonth:
      _grid = new CalendarGrid(_container, _modes.yearAndMonth, _onDayTap, _onRangeSelected, view.highlightedDays,
                               parent);
      _body = _grid;
      break;
    case CalendarViewKind::multiMonths:
      _body = new MultiMonthsGrid(_container, *view.months, view.monthHighlights, _modes.grids, parent);
      break;
    case CalendarViewKind::multiYear:
      _body = new MultiYearMonthGrid(_container, *view.months, _modes.grids, parent);
      break;
  }
  column->insertWidget(index, _body);
  _body->show();
  _shownView = view;
}

}  // namespace vp
