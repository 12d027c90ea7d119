/*
 * Builds and paints the dashboard's calendar card: a header with arrows, title, Today button and
 * total above a body that CalendarRangeBody supplies. Everything shown is read from providers, and
 * a change in a listened one runs _refresh(), which recomputes header and body in full. Taps and
 * arrows do not touch the labels; they call helpers on the container, and the card follows when
 * the providers report a change. The constructor must lay out the header and create _views before
 * its first _refresh(), which uses both.
 */
#include "presentation/screens/dashboard/dashboard_calendar_section.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "domain/utils/time_utils.h"
#include "presentation/screens/calendar/calendar_paint.h"
#include "presentation/screens/dashboard/month_grids.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/utils/listen_while_shown.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp {

namespace {

// The padding lies inside the painted background, around header and body alike.
constexpr int kPadding = 16;
constexpr int kBodyGap = 12;

QFont titleFont() { return calendar::calendarFont(16, QFont::DemiBold); }

void setTextColor(QLabel* label, const QColor& color) {
  // Works on a copy of the label's palette, so the other colour roles keep their values.
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
}

}  // namespace

// ---- Today ----

DashboardTodayButton::DashboardTodayButton(std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _onTap(std::move(onTap)) {
  setToolTip({});
}

QSize DashboardTodayButton::sizeHint() const {
  // Has to be the same font as in paintEvent(), or the text could outgrow the size reported here.
  const QFontMetricsF fm(calendar::calendarFont(11, QFont::Medium));
  // Text widths are fractional and are rounded up so the last letter is not cut. The extra 12 and
  // 4 leave 6 at each side and 2 above and below the centred text.
  return {static_cast<int>(std::ceil(fm.horizontalAdvance(QStringLiteral("Today")))) + 12,
          static_cast<int>(std::ceil(fm.height())) + 4};
}

void DashboardTodayButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hovered()) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::elevated);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
  }
  p.setFont(calendar::calendarFont(11, QFont::Medium));
  // The pen must be set again here, since the hover background switched it off and the text would
  // otherwise not be drawn.
  p.setPen(hovered() ? colors::text : colors::secondaryText);
  p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Today"));
}

// ---- section ----

DashboardCalendarSection::DashboardCalendarSection(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  // Kept as a member because the body is inserted into this layout later, and again each time the
  // kind of view changes.
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  _column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(0);
  _prev = new AppIconButton(Glyph::chevronLeft, [this] { previousMonth(); }, 28, 20, this);
  _prev->setTooltipText(QStringLiteral("Previous month"));
  _title = new QLabel(this);
  _title->setFont(titleFont());
  _title->setAlignment(Qt::AlignCenter);
  _title->setWordWrap(false);
  setTextColor(_title, colors::white);
  _next = new AppIconButton(Glyph::chevronRight, [this] { nextMonth(); }, 28, 20, this);
  _next->setTooltipText(QStringLiteral("Next month"));
  // A widget instead of layout spacing, so the gap can be hidden together with the button; hidden
  // widgets take no room in the layout.
  _todaySpacer = new QWidget(this);
  _todaySpacer->setFixedWidth(6);
  _today = new DashboardTodayButton([this] { goToToday(); }, this);
  _totalLabel = new QLabel(this);
  _totalLabel->setFont(calendar::calendarFont(12, QFont::Normal));
  setTextColor(_totalLabel, colors::secondaryText);
  _total = new QLabel(this);
  _total->setFont(calendar::calendarFont(13, QFont::DemiBold, true));
  header->addWidget(_prev, 0, Qt::AlignVCenter);
  header->addWidget(_title, 0, Qt::AlignVCenter);
  header->addWidget(_next, 0, Qt::AlignVCenter);
  header->addWidget(_todaySpacer);
  header->addWidget(_today, 0, Qt::AlignVCenter);
  // Takes up the spare width, which keeps the navigation at the left and the total at the right
  // edge.
  header->addStretch(1);
  header->addWidget(_totalLabel, 0, Qt::AlignVCenter);
  header->addWidget(_total, 0, Qt::AlignVCenter);
  _column->addLayout(header);
  _column->addSpacing(kBodyGap);

  // The year view and the month grid follow the dashboard's R/money switch; the other grids are
  // given none and use their own default. The callbacks capture `this`, so _views must not outlive
  // the section.
  _views = std::make_unique<CalendarRangeBody>(
      container, CalendarRangeBody::Modes{state::dashboardMetricModeProvider, std::nullopt},
      [this](int d) { onDayTap(d); }, [this](int a, int b) { onRangeSelected(a, b); });

  // Generic because the providers carry different types. The value passed in is ignored:
  // _refresh() reads them all again, so it does not matter which one changed.
  auto refresh = [this](const auto&) { _refresh(); };
  new ListenWhileShown(
      this,
      [this, refresh](std::vector<state::Subscription>& subs) {
        // The list covers each provider that _refreshHeader() and _refreshBody() read. One that is
        // read there but not listened to here would leave the card showing old figures until
        // something else changed.
        subs.push_back(_container.listen(state::selectedMonthProvider, refresh));
        subs.push_back(_container.listen(state::dateTimeFormatterProvider, refresh));
        subs.push_back(_container.listen(state::calendarMonthSummaryProvider, refresh));
        subs.push_back(_container.listen(state::dashboardMetricModeProvider, refresh));
        subs.push_back(_container.listen(state::activeCurrencySymbolProvider, refresh));
        subs.push_back(_container.listen(state::timeAnalysisColumnsProvider, refresh));
        subs.push_back(_container.listen(state::dashboardSelectedRangeProvider, refresh));
        subs.push_back(_container.listen(state::calendarYearDataProvider, refresh));
        subs.push_back(_container.listen(state::calendarAllDaysProvider, refresh));
        subs.push_back(_container.listen(state::selectedPeriodProvider, refresh));
      },
      [this] { _refresh(); });
  // Fills the labels and creates the first body during construction, without waiting for a
  // provider to change.
  _refresh();
}

// Defined here, where CalendarRangeBody is a complete type, as the unique_ptr needs in order to
// delete it.
DashboardCalendarSection::~DashboardCalendarSection() = default;

QString DashboardCalendarSection::totalLabelText() const { return _totalLabel->text(); }
QString DashboardCalendarSection::titleText() const { return _title->text(); }
int DashboardCalendarSection::titleBoxWidth() const { return _title->width(); }

void DashboardCalendarSection::switchMonth(int64_t monthStartMs) { openDashboardMonth(_container, monthStartMs); }

void DashboardCalendarSection::previousMonth() {
  // The month is read at the time of the click, so each press steps from the current selection.
  // shiftMonth() handles the turn of the year: from January, -1 leads to December of the year
  // before.
  switchMonth(dashboard::shiftMonth(_container.read(state::selectedMonthProvider), -1));
}

void DashboardCalendarSection::nextMonth() {
  switchMonth(dashboard::shiftMonth(_container.read(state::selectedMonthProvider), 1));
}

void DashboardCalendarSection::goToToday() { openDashboardToday(_container); }

void DashboardCalendarSection::onDayTap(int day) { tapDashboardDay(_container, day); }

void DashboardCalendarSection::onRangeSelected(int firstDay, int lastDay) { selectDashboardDays(_container, firstDay, lastDay); }

void DashboardCalendarSection::_refresh() {
  _refreshHeader();
  _refreshBody();
}

void DashboardCalendarSection::_refreshHeader() {
  const auto& view = _container.read(state::dashboardSelectedRangeProvider);
  const int64_t month = _container.read(state::selectedMonthProvider);
  const auto& formatter = _container.read(state::dateTimeFormatterProvider);
  // Decided once and passed on, so that total, column check and label all speak of the same
  // metric.
  const bool money = _container.read(state::dashboardMetricModeProvider) == MetricMode::pnl;
  const bool hasColumn = calendar::hasResultColumn(_container.read(state::timeAnalysisColumnsProvider), money);
  const auto& currency = _container.read(state::activeCurrencySymbolProvider);
  _kind = dashboard::viewKind(view);
  _header = dashboard::headerFigures(view, month, formatter, _container.read(state::calendarMonthSummaryProvider),
                                     _container.read(state::calendarYearDataProvider),
                                     _container.read(state::calendarAllDaysProvider), money);
  // Without the matching result column the total becomes a grey dash, although the title and the
  // sum are still worked out.
  _totalText = dashboard::headerTotalText(_header.total, money, hasColumn, currency);

  const bool single = _kind == dashboard::CalendarViewKind::singleMonth;
  // The arrows step by one month, so they are shown just for a single month. previousMonth() and
  // nextMonth() themselves do not check the kind.
  _prev->setVisible(single);
  _next->setVisible(single);
  const QString title = QString::fromStdString(_header.title);
  if (_title->text() != title) _title->setText(title);
  // The year is that of the selected month even when the range spans several; a longer range title
  // is still covered, since width() also measures the current one.
  const int year = fieldsAt(month, localZone()).year;
  // A fixed width holds the next arrow and the Today button in place while stepping through a
  // year, as "May" and "September" would otherwise move them.
  _title->setFixedWidth(_titleMeasure.width(year, formatter, _title->font(), _header.title));
  const bool today = dashboard::showTodayButton(month, _container.read(state::selectedPeriodProvider), nowMs());
  // Spacer and button share one flag, so no stray gap is left when the button is hidden.
  _todaySpacer->setVisible(today);
  _today->setVisible(today);
  _totalLabel->setText(QString::fromLatin1(dashboard::totalLabel(money)) + QStringLiteral(": "));
  _total->setText(QString::fromStdString(_totalText.text));
  setTextColor(_total, _totalText.color);
}

void DashboardCalendarSection::_refreshBody() {
  // The header and its gap are already in the column, so appending puts the body below them. An
  // unchanged kind usually leaves the present widget where it is.
  _views->show(_container.read(state::dashboardSelectedRangeProvider), _column, -1);
}

void DashboardCalendarSection::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::surface);
  // Painted by hand as the card's background; the child widgets draw on top of it, and the corners
  // outside the radius of 12 stay unpainted.
  p.drawRoundedRect(QRectF(rect()), 12, 12);
}

}  // namespace vp

// Compiled here rather than with every other moc output: that unit would meet a second,
// unrelated CalendarDay from the trade form.
#include "moc_dashboard_calendar_section.cpp"
