#pragma once
// The dashboard's calendar card: a header with the title of what is shown, month arrows,
// a Today button and the shown range's total, over the calendar that suits the selected
// period. Its taps, drags and month steps write the dashboard's period, so the whole
// dashboard follows the calendar.
#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "presentation/screens/dashboard/calendar_range_body.h"
#include "presentation/screens/dashboard/dashboard_calendar_model.h"
#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"

class QLabel;
class QVBoxLayout;
class QHBoxLayout;

namespace vp {

class AppIconButton;
class CalendarGrid;

class DashboardTodayButton : public KitControl {
  Q_OBJECT
 public:
  explicit DashboardTodayButton(std::function<void()> onTap, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void()> _onTap;
};

class DashboardCalendarSection : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and must outlive the section.
  explicit DashboardCalendarSection(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~DashboardCalendarSection() override;

  // The actions, as the header and the calendar call them.
  void switchMonth(int64_t monthStartMs);
  void previousMonth();
  void nextMonth();
  void goToToday();
  void onDayTap(int day);
  void onRangeSelected(int firstDay, int lastDay);

  dashboard::CalendarViewKind viewKind() const { return _kind; }
  const dashboard::HeaderFigures& header() const { return _header; }
  const dashboard::StyledText& totalText() const { return _totalText; }
  QString totalLabelText() const;
  QString titleText() const;
  int titleBoxWidth() const;
  AppIconButton* previousButton() const { return _prev; }
  AppIconButton* nextButton() const { return _next; }
  DashboardTodayButton* todayButton() const { return _today; }
  // The calendar below the header (a CalendarYearView, QuarterMiniGrid, CalendarGrid,
  // MultiMonthsGrid or MultiYearMonthGrid).
  QWidget* body() const { return _views->body(); }
  const dashboard::TitleBoxMeasure& titleMeasure() const { return _titleMeasure; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _refresh();
  void _refreshHeader();
  void _refreshBody();

  state::ProviderContainer& _container;

  AppIconButton* _prev = nullptr;
  AppIconButton* _next = nullptr;
  QLabel* _title = nullptr;
  QWidget* _todaySpacer = nullptr;
  DashboardTodayButton* _today = nullptr;
  QLabel* _totalLabel = nullptr;
  QLabel* _total = nullptr;
  QVBoxLayout* _column = nullptr;
  std::unique_ptr<CalendarRangeBody> _views;

  dashboard::CalendarViewKind _kind = dashboard::CalendarViewKind::singleMonth;
  dashboard::HeaderFigures _header;
  dashboard::StyledText _totalText;
  dashboard::TitleBoxMeasure _titleMeasure;
};

}  // namespace vp
