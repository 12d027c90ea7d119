#include "presentation/screens/calendar/calendar_screen.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "presentation/screens/calendar/calendar_header.h"
#include "presentation/screens/calendar/calendar_month_summary.h"
#include "presentation/screens/calendar/calendar_paint.h"
#include "presentation/screens/dashboard/dashboard_calendar_model.h"
#include "presentation/screens/dashboard/month_grids.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/stream_faces.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp {

CalendarScreen::CalendarScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("calendarScreen"));
  auto* page = new QWidget;
  auto* pageCol = new QVBoxLayout(page);
  pageCol->setContentsMargins(0, 0, 0, 0);
  pageCol->setSpacing(0);

  auto* headerBox = new QWidget;
  auto* headerRow = new QVBoxLayout(headerBox);
  headerRow->setContentsMargins(24, 20, 24, 12);
  _header = new CalendarHeader(container, false);
  headerRow->addWidget(_header);
  pageCol->addWidget(headerBox);

  auto* stackHost = new QWidget;
  _stack = new QStackedLayout(stackHost);
  _error = addStreamWaitFaces(_stack, calendar::calendarFont(13));
  _error->setObjectName(QStringLiteral("calendarError"));

  auto* scroll = new QScrollArea;
  makePageScroll(scroll);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  _column = new QVBoxLayout(content);
  _column->setContentsMargins(24, 0, 24, 24);
  _column->setSpacing(16);
  _summary = new CalendarMonthSummary(container);
  _column->addWidget(_summary);
  _column->addStretch(1);
  scroll->setWidget(content);
  _stack->addWidget(scroll);

  pageCol->addWidget(new WorkspaceCanvas(stackHost, false), 1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new CenteredContent(page, 1000));

  _views = std::make_unique<CalendarRangeBody>(
      container, CalendarRangeBody::Modes{state::calendarMetricModeProvider, state::calendarMetricModeProvider},
      [this](int d) { onDayTap(d); }, [this](int a, int b) { onRangeSelected(a, b); });

  _subs.push_back(container.listen(state::tradeStatsStreamProvider, [this](const auto&) { _onStream(); }));
  // A large sheet's days and the summary's metrics are worked out on workers; the spinner
  // stands until both land.
  auto landed = [this](const auto&) {
    if (_stack->currentIndex() == 0) _onStream();
  };
  _subs.push_back(container.listen(state::calendarAllDaysWorkProvider, landed));
  _subs.push_back(container.listen(state::rangeFilteredMetricsWorkProvider, landed));
  _subs.push_back(
      container.listen(state::dashboardSelectedRangeProvider, [this](const auto&) { _refreshBody(); }));
  _onStream();
}

CalendarScreen::~CalendarScreen() = default;

int CalendarScreen::shownState() const { return _stack->currentIndex(); }
QString CalendarScreen::errorText() const { return _error->text(); }

void CalendarScreen::_onStream() {
  const auto& stream = _container.read(state::tradeStatsStreamProvider);
  if (stream.hasError()) {
    showStreamError(_stack, _error, stream.error);
    return;
  }
  // A failure with nothing held shows the empty figures rather than a spinner for good.
  auto waiting = [](const auto& work) { return !work.value && !work.hasError(); };
  if ((stream.isLoading() && !stream.value) || waiting(_container.read(state::calendarAllDaysWorkProvider)) ||
      waiting(_container.read(state::rangeFilteredMetricsWorkProvider))) {
    _stack->setCurrentIndex(0);
    return;
  }
  _stack->setCurrentIndex(2);
  _refreshBody();
}

void CalendarScreen::onDayTap(int day) { tapDashboardDay(_container, day); }

void CalendarScreen::onRangeSelected(int firstDay, int lastDay) { selectDashboardDays(_container, firstDay, lastDay); }

void CalendarScreen::_refreshBody() {
  if (_stack->currentIndex() != kStreamContentFace) return;
  // Below the month summary.
  _views->show(_container.read(state::dashboardSelectedRangeProvider), _column, 1);
}

void CalendarScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colors::windowBackground);
}

}  // namespace vp

#include "moc_calendar_screen.cpp"
#include "presentation/widgets/kit_accessible.h"
