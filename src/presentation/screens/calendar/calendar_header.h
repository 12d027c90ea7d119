#pragma once
// The calendar page's header row: the month title with its arrows, "Today", the shared
// period control and, unless compact, the R/money switch, the share and the settings buttons.
// Every action writes the shared selection: the month, then the custom range, then the period.
#include <QWidget>

#include <vector>

#include "presentation/screens/dashboard/dashboard_calendar_model.h"
#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"

class QLabel;

namespace vp {

class AppIconButton;
class MetricModeToggle;
class PeriodRangeDropdown;

// The small green "Today" text button.
class CalendarTodayButton : public KitControl {
  Q_OBJECT
 public:
  explicit CalendarTodayButton(std::function<void()> onTap, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void()> _onTap;
};

class CalendarHeader : public QWidget {
  Q_OBJECT
 public:
  CalendarHeader(state::ProviderContainer& container, bool compact, QWidget* parent = nullptr);
  ~CalendarHeader() override;

  bool compact() const { return _compact; }
  QString titleText() const;
  int titleBoxWidth() const;
  AppIconButton* previousButton() const { return _prev; }
  AppIconButton* nextButton() const { return _next; }
  CalendarTodayButton* todayButton() const { return _today; }
  AppIconButton* shareButton() const { return _share; }
  AppIconButton* settingsButton() const { return _settings; }
  MetricModeToggle* modeToggle() const { return _toggle; }

  void previousMonth();
  void nextMonth();
  void goToToday();

 private:
  void _refresh();

  state::ProviderContainer& _container;
  bool _compact;
  AppIconButton* _prev = nullptr;
  QLabel* _title = nullptr;
  AppIconButton* _next = nullptr;
  CalendarTodayButton* _today = nullptr;
  PeriodRangeDropdown* _period = nullptr;
  QWidget* _divider = nullptr;
  MetricModeToggle* _toggle = nullptr;
  AppIconButton* _share = nullptr;
  AppIconButton* _settings = nullptr;
  dashboard::TitleBoxMeasure _measure;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
