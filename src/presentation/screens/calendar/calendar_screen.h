#pragma once
// The calendar page: the header, the month summary and the view that fits the shared period
// selection (a month grid, a quarter, the year, a run of months or several years). It holds
// no state of its own; leaving and coming back shows the same month and view.
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "presentation/screens/dashboard/calendar_range_body.h"
#include "state/container/provider_container.h"
#include "state/providers/calendar_provider.h"

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace vp {

class CalendarGrid;
class CalendarHeader;
class CalendarMonthSummary;

class CalendarScreen : public QWidget {
  Q_OBJECT
 public:
  explicit CalendarScreen(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~CalendarScreen() override;

  CalendarHeader* header() const { return _header; }
  // 0 loading, 1 error, 2 content.
  int shownState() const;
  QString errorText() const;
  // The calendar view below the summary; null until there is data.
  QWidget* body() const { return _views->body(); }
  CalendarGrid* grid() const { return _views->grid(); }

  void onDayTap(int day);
  void onRangeSelected(int firstDay, int lastDay);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _onStream();
  void _refreshBody();

  state::ProviderContainer& _container;
  CalendarHeader* _header = nullptr;
  QStackedLayout* _stack = nullptr;
  QLabel* _error = nullptr;
  QVBoxLayout* _column = nullptr;
  CalendarMonthSummary* _summary = nullptr;
  std::unique_ptr<CalendarRangeBody> _views;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
