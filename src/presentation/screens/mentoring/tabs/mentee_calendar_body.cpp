#include "presentation/screens/mentoring/tabs/mentee_calendar_body.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "domain/utils/time_utils.h"
#include "presentation/screens/calendar/calendar_header.h"
#include "presentation/screens/calendar/calendar_month_summary.h"
#include "presentation/screens/dashboard/calendar_range_body.h"
#include "presentation/screens/dashboard/month_grids.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/text_label.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/metric_mode_provider.h"

namespace vp {

MenteeCalendarBody::MenteeCalendarBody(state::ProviderContainer& scope, QWidget* parent)
    : QWidget(parent), _scope(scope) {
  setObjectName(QStringLiteral("vpMenteeCalendarBody"));
  // Every opening starts on the current month over all of the mentee's trades.
  _scope.notifier(state::selectedPeriodProvider).set(Period::allTime);
  _scope.notifier(state::customDateRangeProvider).set(std::nullopt);
  _scope.notifier(state::lastNTradesCountProvider).set(50);
  _scope.notifier(state::selectedMonthProvider).set(state::startOfLocalMonth(nowMs()));

  auto* stack = new QStackedLayout(this);
  QFont emptyFont = font();
  emptyFont.setPixelSize(13);
  _empty = textLabel(QStringLiteral("No data for calendar"), emptyFont, colors::secondaryText);
  _empty->setAlignment(Qt::AlignCenter);
  stack->addWidget(_empty);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  _content = new QWidget;
  _content->setAttribute(Qt::WA_TranslucentBackground);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 24);
  column->setSpacing(0);
  _header = new CalendarHeader(_scope, true, _content);
  column->addWidget(_header);
  column->addSpacing(8);
  _inner = new QVBoxLayout;
  _inner->setContentsMargins(24, 0, 24, 0);
  _inner->setSpacing(0);
  _summary = new CalendarMonthSummary(_scope, _content);
  _inner->addWidget(_summary);
  _inner->addSpacing(16);
  column->addLayout(_inner);
  column->addSpacing(24);
  column->addStretch(1);
  scroll->setWidget(_content);
  stack->addWidget(scroll);

  _views = std::make_unique<CalendarRangeBody>(
      _scope, CalendarRangeBody::Modes{state::calendarMetricModeProvider, state::calendarMetricModeProvider},
      [this](int d) { tapDay(d); }, [this](int a, int b) { selectDays(a, b); });

  auto refresh = [this](const auto&) { _refresh(); };
  _subs.push_back(_scope.listen(state::domainTradeStatsProvider, refresh));
  _subs.push_back(_scope.listen(state::dashboardSelectedRangeProvider, refresh));
  _subs.push_back(_scope.listen(state::selectedMonthProvider, refresh));
  _subs.push_back(_scope.listen(state::rangeFilteredMetricsProvider, refresh));
  _refresh();
}

MenteeCalendarBody::~MenteeCalendarBody() {
  _subs.clear();
  _views.reset();
}

QWidget* MenteeCalendarBody::rangeBody() const { return _views ? _views->body() : nullptr; }

void MenteeCalendarBody::tapDay(int day) { selectDashboardDays(_scope, day, day); }

void MenteeCalendarBody::selectDays(int firstDay, int lastDay) { selectDashboardDays(_scope, firstDay, lastDay); }

void MenteeCalendarBody::_refresh() {
  auto* stack = static_cast<QStackedLayout*>(layout());
  const auto& trades = _scope.read(state::domainTradeStatsProvider);
  if (!trades || trades->empty()) {
    stack->setCurrentWidget(_empty);
    return;
  }
  stack->setCurrentIndex(1);
  // 8 px above the range's view: after the summary and its 8 px gap (index 2 in the column).
  _views->show(_scope.read(state::dashboardSelectedRangeProvider), _inner, -1);
}

}  // namespace vp
