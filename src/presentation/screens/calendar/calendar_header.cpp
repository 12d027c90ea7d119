#include "presentation/screens/calendar/calendar_header.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "domain/utils/time_utils.h"
#include "presentation/screens/calendar/calendar_paint.h"
#include "presentation/screens/calendar/calendar_settings_dialog.h"
#include "presentation/screens/calendar/calendar_share_card_rules.h"
#include "presentation/screens/calendar/calendar_share_dialog.h"
#include "presentation/screens/dashboard/month_grids.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/metric_mode_toggle.h"
#include "presentation/widgets/period_range_dropdown.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/metric_mode_provider.h"

namespace vp {

namespace {

QFont titleFont() { return calendar::calendarFont(22, QFont::Bold); }
QFont todayFont() { return calendar::calendarFont(12, QFont::DemiBold); }

}  // namespace

// ---- Today ----

CalendarTodayButton::CalendarTodayButton(std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _onTap(std::move(onTap)) {
  setFixedSize(sizeHint());
}

QSize CalendarTodayButton::sizeHint() const {
  const QFontMetricsF fm(todayFont());
  return {static_cast<int>(std::ceil(fm.horizontalAdvance(QStringLiteral("Today")))) + 16,
          static_cast<int>(std::ceil(fm.height())) + 8};
}

void CalendarTodayButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hovered()) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::accent, 0.12));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  p.setFont(todayFont());
  p.setPen(colors::accent);
  p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Today"));
}

// ---- header ----

CalendarHeader::CalendarHeader(state::ProviderContainer& container, bool compact, QWidget* parent)
    : QWidget(parent), _container(container), _compact(compact) {
  setObjectName(QStringLiteral("calendarHeader"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _prev = new AppIconButton(Glyph::chevronLeft, [this] { previousMonth(); }, 28, 20, this);
  _prev->setTooltipText(QStringLiteral("Previous month"));
  _title = new QLabel(this);
  _title->setObjectName(QStringLiteral("calendarTitle"));
  _title->setFont(titleFont());
  _title->setAlignment(Qt::AlignCenter);
  _title->setWordWrap(false);
  QPalette pal = _title->palette();
  pal.setColor(QPalette::WindowText, colors::white);
  _title->setPalette(pal);
  _next = new AppIconButton(Glyph::chevronRight, [this] { nextMonth(); }, 28, 20, this);
  _next->setTooltipText(QStringLiteral("Next month"));
  _today = new CalendarTodayButton([this] { goToToday(); }, this);
  row->addWidget(_prev, 0, Qt::AlignVCenter);
  row->addWidget(_title, 0, Qt::AlignVCenter);
  row->addWidget(_next, 0, Qt::AlignVCenter);
  row->addSpacing(8);
  row->addWidget(_today, 0, Qt::AlignVCenter);
  row->addStretch(1);
  _period = new PeriodRangeDropdown(container, this);
  row->addWidget(_period, 0, Qt::AlignVCenter);
  if (!compact) {
    row->addSpacing(12);
    _divider = new QWidget(this);
    _divider->setFixedSize(1, 20);
    _divider->setStyleSheet(QStringLiteral("background: #262A32;"));
    row->addWidget(_divider, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    _toggle = new MetricModeToggle(container.read(state::calendarMetricModeProvider), [this](MetricMode mode) {
      _container.notifier(state::calendarMetricModeProvider).set(mode);
    }, this);
    row->addWidget(_toggle, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    _share = new AppIconButton(Glyph::none, [this] { showShareCalendarDialog(this, _container); }, 32, 18, this);
    _share->setObjectName(QStringLiteral("calendarShareButton"));
    _share->setCustomIcon(materialIcon(QStringLiteral("share"), colors::secondaryText));
    _share->setTooltipText(QStringLiteral("Share Calendar"));
    row->addWidget(_share, 0, Qt::AlignVCenter);
    _settings = new AppIconButton(Glyph::settings, [this] { showCalendarSettingsDialog(this, _container); }, 32, 18,
                                  this);
    _settings->setObjectName(QStringLiteral("calendarSettingsButton"));
    _settings->setTooltipText(QStringLiteral("Display settings"));
    row->addWidget(_settings, 0, Qt::AlignVCenter);
  }

  auto refresh = [this](const auto&) { _refresh(); };
  _subs.push_back(_container.listen(state::selectedMonthProvider, refresh));
  _subs.push_back(_container.listen(state::dashboardSelectedRangeProvider, refresh));
  _subs.push_back(_container.listen(state::selectedPeriodProvider, refresh));
  _subs.push_back(_container.listen(state::dateTimeFormatterProvider, refresh));
  if (_toggle)
    _subs.push_back(_container.listen(state::calendarMetricModeProvider,
                                      [this](MetricMode mode) { _toggle->setMode(mode); }));
  _refresh();
}

CalendarHeader::~CalendarHeader() = default;

QString CalendarHeader::titleText() const { return _title->text(); }
int CalendarHeader::titleBoxWidth() const { return _title->width(); }

void CalendarHeader::previousMonth() {
  openDashboardMonth(_container, dashboard::shiftMonth(_container.read(state::selectedMonthProvider), -1));
}

void CalendarHeader::nextMonth() {
  openDashboardMonth(_container, dashboard::shiftMonth(_container.read(state::selectedMonthProvider), 1));
}

void CalendarHeader::goToToday() { openDashboardToday(_container); }

void CalendarHeader::_refresh() {
  const auto& view = _container.read(state::dashboardSelectedRangeProvider);
  const int64_t month = _container.read(state::selectedMonthProvider);
  const auto& formatter = _container.read(state::dateTimeFormatterProvider);
  const bool single = dashboard::viewKind(view) == dashboard::CalendarViewKind::singleMonth;
  _prev->setVisible(single);
  _next->setVisible(single);
  if (_share) _share->setVisible(single);
  const std::string title = calendar::calendarHeaderTitle(view, month, formatter.dateFormat());
  const QString text = QString::fromStdString(title);
  if (_title->text() != text) _title->setText(text);
  // One width for the whole year, so the arrows stay put while stepping through it.
  const int year = fieldsAt(month, localZone()).year;
  _title->setFixedWidth(_measure.width(year, formatter, _title->font(), title));
  _today->setVisible(dashboard::showTodayButton(month, _container.read(state::selectedPeriodProvider), nowMs()));
}

}  // namespace vp

#include "moc_calendar_header.cpp"
