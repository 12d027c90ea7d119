#pragma once
// The page of "/dashboard": a header with the R / money toggle, the share button and the
// context, currency and period filters, and below it the mentor prompt, the metric cards,
// the calendar card and a row of three panels. Each section reads its own holders; the
// screen only lays them out and chooses between loading, error and content.
#include <QTimer>
#include <QWidget>

#include <array>
#include <vector>

#include "presentation/widgets/labeled_dropdown.h"
#include "state/container/provider_container.h"

class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace vp {

class AppIconButton;
class DashboardCalendarSection;
class MetricCardsRow;
class MetricModeToggle;
class MiniEquityCurve;
class PerformanceByDayOfWeek;
class PerformanceBySymbol;
class PeriodRangeDropdown;
class PrimaryButton;
class SecondaryButton;

// "Context": "All" or the one selected trade context; writes the trades table's holder.
class ContextFilterDropdown : public LabeledDropdown {
  Q_OBJECT
 public:
  explicit ContextFilterDropdown(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~ContextFilterDropdown() override;
  QString valueText() const { return _value; }
  const QList<LabeledDropdownItem>& currentItems() const { return _current; }
  // What a tap on the item of `value` does ("all" or a context's stored value).
  void choose(const QVariant& value);

 private:
  void _refresh();
  state::ProviderContainer& _container;
  state::Subscription _subscription;
  QString _value;
  QList<LabeledDropdownItem> _current;
};

// "Currency": shown only when the sheet has two currencies or more.
class DashboardCurrencyFilter : public LabeledDropdown {
  Q_OBJECT
 public:
  static constexpr const char* kAllValue = "__all__";
  explicit DashboardCurrencyFilter(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~DashboardCurrencyFilter() override;
  QString valueText() const { return _value; }
  const QList<LabeledDropdownItem>& currentItems() const { return _current; }
  void choose(const QVariant& value);
  // Whether the filter takes space (more than one available currency).
  bool wanted() const { return _wanted; }

 private:
  void _refresh();
  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  QString _value;
  QList<LabeledDropdownItem> _current;
  bool _wanted = false;
};

// The invitation to connect with a mentor; takes no space unless the prompt holder is true.
class MentorPromptBanner : public QWidget {
  Q_OBJECT
 public:
  explicit MentorPromptBanner(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~MentorPromptBanner() override;
  PrimaryButton* enterCodeButton() const { return _enterCode; }
  SecondaryButton* dismissButton() const { return _dismiss; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _refresh();
  state::ProviderContainer& _container;
  state::Subscription _subscription;
  QWidget* _panel;
  PrimaryButton* _enterCode;
  SecondaryButton* _dismiss;
};

class DashboardScreen : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the screen.
  explicit DashboardScreen(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~DashboardScreen() override;

  PeriodRangeDropdown* periodDropdown() const { return _period; }
  // The calendar and the panels below it come a turn or two after the page (null until then).
  bool buildingSections() const { return _pendingSections > 0; }
  DashboardCalendarSection* calendarSection() const { return _calendar; }
  MiniEquityCurve* miniEquityCurve() const { return _miniEquity; }
  PerformanceByDayOfWeek* performanceByDay() const { return _byDay; }
  PerformanceBySymbol* performanceBySymbol() const { return _bySymbol; }

  AppIconButton* shareButton() const { return _shareButton; }
  ContextFilterDropdown* contextFilter() const { return _context; }
  DashboardCurrencyFilter* currencyFilter() const { return _currency; }
  MentorPromptBanner* mentorBanner() const { return _banner; }
  MetricCardsRow* metricCards() const { return _cards; }
  MetricModeToggle* metricModeToggle() const { return _toggle; }
  QLabel* errorLabel() const { return _error; }
  // 0 loading, 1 error, 2 content.
  int shownState() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _onStream();
  void _buildNextSection();

  state::ProviderContainer& _container;
  QTimer _sectionTimer;
  int _pendingSections = 0;
  bool _awaitingFrame = false;
  QWidget* _calendarHost = nullptr;
  QHBoxLayout* _panels = nullptr;
  std::vector<state::Subscription> _subscriptions;
  MetricModeToggle* _toggle = nullptr;
  QWidget* _shareBox = nullptr;
  AppIconButton* _shareButton = nullptr;
  ContextFilterDropdown* _context = nullptr;
  QWidget* _currencyBox = nullptr;
  DashboardCurrencyFilter* _currency = nullptr;
  PeriodRangeDropdown* _period = nullptr;
  DashboardCalendarSection* _calendar = nullptr;
  QStackedLayout* _stack = nullptr;
  QLabel* _error = nullptr;
  MentorPromptBanner* _banner = nullptr;
  MetricCardsRow* _cards = nullptr;
  MiniEquityCurve* _miniEquity = nullptr;
  PerformanceByDayOfWeek* _byDay = nullptr;
  PerformanceBySymbol* _bySymbol = nullptr;
};

}  // namespace vp
