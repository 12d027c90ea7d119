/*
 * Lays out the dashboard page: a header of filters that write shared state, over a stack that
 * shows either a waiting face, an error or the scrolled content. The filters don't update
 * themselves on a tap; they set a provider, and the listeners on the providers redraw whatever
 * depends on it. The banner and metric cards are made at once, while the calendar and then the
 * lower panels are built later by _buildNextSection. That sequence is driven by _pendingSections,
 * _awaitingFrame and one single-shot timer, shared by the paint event, the timer and the listener
 * for the calendar's days, so the three have to be changed together.
 */
#include "presentation/screens/dashboard/dashboard_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "data/database/tables/trades.h"
#include "presentation/screens/dashboard/dashboard_calendar_section.h"
#include "presentation/screens/dashboard/dashboard_metric_cards.h"
#include "presentation/screens/dashboard/mini_equity_curve.h"
#include "presentation/screens/dashboard/performance_bars.h"
#include "presentation/screens/dashboard/share_stats_dialog.h"
#include "presentation/screens/mentoring/accept_invite_dialog.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "presentation/utils/text_label.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/metric_mode_toggle.h"
#include "presentation/widgets/period_range_dropdown.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "presentation/widgets/stream_faces.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/mentor_prompt_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/trades_table_currency.h"
#include "state/providers/trades_table_selection.h"
#include "services/platform/qt_text.h"
#include "presentation/widgets/kit_accessible.h"

namespace vp {

namespace {

const QColor kDashboardScreenCard{0x13, 0x15, 0x19};
// Rest before the next section once a frame has been painted or the calendar's days have landed.
constexpr int kSectionGapMs = 12;
// Fallback delay for when no paint comes. A paint restarts the timer with the shorter gap.
constexpr int kUnpaintedSectionGapMs = 48;
// The item value for no filter. choose relies on it not being the value of a real context, so that
// looking it up finds none.
constexpr const char* kAllContexts = "all";

QFont dashboardScreenSized(int px, QFont::Weight weight = QFont::Normal) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

// A rounded #131519 card with 16 px inside.
class DashboardScreenCardFrame : public QWidget {
 public:
  DashboardScreenCardFrame() {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(12);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kDashboardScreenCard);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
};

// The school glyph beside the prompt's text.
class SchoolIcon : public QWidget {
 public:
  SchoolIcon() { setFixedSize(20, 20); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintMaterialIcon(p, QStringLiteral("school_outlined"), QRectF(rect()), colors::accent);
  }
};

// A failure with nothing held lets the calendar show its empty month.
bool calendarDaysLanded(state::ProviderContainer& container) {
  const auto& work = container.read(state::calendarAllDaysWorkProvider);
  // A value still held during a reload counts as landed too, so the calendar doesn't wait for
  // fresh days when it has older ones.
  return work.value.has_value() || work.hasError();
}

}  // namespace

// ---- context filter ---------------------------------------------------------------------

ContextFilterDropdown::ContextFilterDropdown(state::ProviderContainer& container, QWidget* parent)
    : LabeledDropdown(QStringLiteral("Context"), QStringLiteral("All"), {}, [this](const QVariant& v) { choose(v); },
                      parent), _container(container) {
  // The base class receives the tap callback before _container is bound, so the callback must not
  // run until construction is over.
  setObjectName(QStringLiteral("contextFilterDropdown"));
  _subscription = container.listen(state::selectedContextProvider, [this](const auto&) { _refresh(); });
  _refresh();
}

ContextFilterDropdown::~ContextFilterDropdown() = default;

// Exactly one selected context is shown by name; none or several both read "All". Runs once at
// construction and again whenever the selection changes, whoever changed it.
void ContextFilterDropdown::_refresh() {
  const auto& selected = _container.read(state::selectedContextProvider);
  const bool single = selected.size() == 1;
  _value = single ? qs(db::tradeContextLabel(*selected.begin())) : QStringLiteral("All");
  QList<LabeledDropdownItem> items;
  items.append(LabeledDropdownItem(QString::fromLatin1(kAllContexts), QStringLiteral("All"), !single));
  // The `single` test comes first in the item's selected flag, so the set's first element is never
  // read when the set is empty.
  for (const auto context : db::kTradeContexts)
    items.append(LabeledDropdownItem(qs(db::tradeContextValue(context)), qs(db::tradeContextLabel(context)),
                                     single && *selected.begin() == context));
  _current = items;
  setItems(items);
  setValueText(_value);
}

// Replaces the whole selection with one context, or with an empty set when "All" was picked. The
// dropdown's own text is not touched here: setting the provider notifies the listener, which runs
// _refresh.
void ContextFilterDropdown::choose(const QVariant& value) {
  state::ContextSet next;
  if (auto context = db::tradeContextFromValue(value.toString().toStdString())) next.insert(*context);
  _container.notifier(state::selectedContextProvider).set(std::move(next));
}

// ---- currency filter --------------------------------------------------------------------

DashboardCurrencyFilter::DashboardCurrencyFilter(state::ProviderContainer& container, QWidget* parent)
    : LabeledDropdown(QStringLiteral("Currency"), QStringLiteral("All"), {}, [this](const QVariant& v) { choose(v); },
                      parent), _container(container) {
  setObjectName(QStringLiteral("dashboardCurrencyFilter"));
  const auto refresh = [this](const auto&) { _refresh(); };
  _subscriptions.push_back(container.listen(state::availableCurrenciesProvider, refresh));
  _subscriptions.push_back(container.listen(state::singleEffectiveCurrencyProvider, refresh));
  _refresh();
}

DashboardCurrencyFilter::~DashboardCurrencyFilter() = default;

// The text follows the effective currency, while choose writes the selected one, so a single
// currency can be named here without having been picked. With an empty `single` no code compares
// equal to it, which leaves "All currencies" as the marked item.
void DashboardCurrencyFilter::_refresh() {
  const auto& available = _container.read(state::availableCurrenciesProvider);
  const auto& single = _container.read(state::singleEffectiveCurrencyProvider);
  // One currency or none leaves nothing to choose between. The screen reads this through wanted()
  // to decide whether the filter takes up space at first.
  _wanted = available.size() > 1;
  _value = single ? QString::fromStdString(*single) : QStringLiteral("All");
  QList<LabeledDropdownItem> items;
  items.append(LabeledDropdownItem(QString::fromLatin1(kAllValue), QStringLiteral("All currencies"), !single));
  for (const auto& code : available)
    items.append(LabeledDropdownItem(QString::fromStdString(code), QString::fromStdString(code), single == code));
  _current = items;
  setItems(items);
  setValueText(_value);
}

// An empty list stands for all currencies; otherwise the list holds just the picked code. The
// comparison is by content, as `code` is a std::string.
void DashboardCurrencyFilter::choose(const QVariant& value) {
  const std::string code = value.toString().toStdString();
  state::CurrencyCodes next;
  if (code != kAllValue) next.push_back(code);
  _container.notifier(state::selectedCurrencyProvider).set(std::move(next));
}

// ---- mentor prompt ----------------------------------------------------------------------

MentorPromptBanner::MentorPromptBanner(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("mentorPromptBanner"));
  auto* outer = new QVBoxLayout(this);
  // The 16 px gap below the panel belongs to the banner, so it disappears together with it.
  outer->setContentsMargins(0, 0, 0, 16);
  _panel = new QWidget;
  auto* row = new QHBoxLayout(_panel);
  row->setContentsMargins(16, 12, 12, 12);
  row->setSpacing(12);
  row->addWidget(new SchoolIcon);
  auto* text = textLabel(
      QStringLiteral("Do you have a trading mentor? Connect with them on Plix to share your progress."), dashboardScreenSized(13),
      colors::text);
  text->setWordWrap(true);
  row->addWidget(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(4);
  _enterCode = new PrimaryButton(QStringLiteral("Enter Code"), [this] { showAcceptInviteDialog(this, _container); });
  _enterCode->setObjectName(QStringLiteral("mentorPromptEnterCode"));
  _dismiss = new SecondaryButton(QStringLiteral("Dismiss"), [this] { state::dismissMentorPrompt(_container); });
  _dismiss->setObjectName(QStringLiteral("mentorPromptDismiss"));
  buttons->addWidget(_enterCode);
  buttons->addWidget(_dismiss);
  row->addLayout(buttons);
  outer->addWidget(_panel);
  _subscription = container.listen(state::showMentorPromptProvider, [this](const auto&) { _refresh(); });
  _refresh();
}

MentorPromptBanner::~MentorPromptBanner() = default;

// Only a settled answer of true shows the banner. While loading or after an error it stays hidden,
// even if an earlier value is held.
void MentorPromptBanner::_refresh() {
  const auto& shown = _container.read(state::showMentorPromptProvider);
  const bool visible = shown.kind == state::AsyncValue<bool>::Kind::data && shown.value.value_or(false);
  // Not yet placed, showing would open it as a window of its own; its layout shows it.
  if (!parentWidget() && visible) return;
  // Hiding is done even before the banner has a parent: a widget hidden explicitly stays hidden
  // when a layout takes it in.
  setVisible(visible);
}

void MentorPromptBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::withOpacity(colors::accent, 0.25), 1));
  p.setBrush(colors::withOpacity(colors::accent, 0.08));
  // Drawn round the inner panel, not the whole widget, so the bottom gap stays unpainted. The
  // half-pixel inset centres the 1 px border on the pixel grid and keeps it inside the panel.
  p.drawRoundedRect(QRectF(_panel->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// ---- screen -----------------------------------------------------------------------------

DashboardScreen::DashboardScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("dashboardScreen"));
  // Made from the outside in: each part goes into a tree that already has its place, so the
  // style sheet polishes it once rather than again at every level it is moved under.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* page = new QWidget;
  outer->addWidget(new CenteredContent(page, 1000));
  auto* pageCol = new QVBoxLayout(page);
  pageCol->setContentsMargins(0, 0, 0, 0);
  pageCol->setSpacing(0);

  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("dashboardHeader"));
  // 70 px in all: the row's margins of 20 above and 12 below leave 38 for the controls.
  header->setFixedHeight(20 + 38 + 12);
  pageCol->addWidget(header);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(24, 20, 24, 12);
  headerRow->setSpacing(0);
  headerRow->addWidget(textLabel(QStringLiteral("Dashboard"), dashboardScreenSized(24, QFont::DemiBold), colors::text));
  headerRow->addStretch(1);
  // The toggle starts from the stored mode and writes taps back to the provider. The listener
  // further down sets the toggle again, so it also follows changes made elsewhere.
  _toggle = new MetricModeToggle(container.read(state::dashboardMetricModeProvider), [this](MetricMode mode) {
    _container.notifier(state::dashboardMetricModeProvider).set(mode);
  });
  headerRow->addWidget(_toggle, 0, Qt::AlignVCenter);
  headerRow->addSpacing(12);

  // The share button and the currency filter take no space while hidden, nor do the gaps
  // that belong to them.
  _shareBox = new QWidget;
  headerRow->addWidget(_shareBox, 0, Qt::AlignVCenter);
  auto* shareRow = new QHBoxLayout(_shareBox);
  // The gap after the button is a margin of its box, so hiding the box removes both. With the
  // share button and currency filter hidden, the header reads toggle, 12 px, context, 12 px,
  // period.
  shareRow->setContentsMargins(0, 0, 12, 0);
  _shareButton = new AppIconButton(Glyph::none, [this] { showShareStatsDialog(this, _container); }, 28, 16);
  _shareButton->setObjectName(QStringLiteral("dashboardShareButton"));
  _shareButton->setCustomIcon(materialIcon(QStringLiteral("share"), colors::secondaryText));
  _shareButton->setTooltipText(QStringLiteral("Share Stats"));
  shareRow->addWidget(_shareButton);

  _context = new ContextFilterDropdown(container);
  headerRow->addWidget(_context, 0, Qt::AlignVCenter);

  _currencyBox = new QWidget;
  headerRow->addWidget(_currencyBox, 0, Qt::AlignVCenter);
  auto* currencyRow = new QHBoxLayout(_currencyBox);
  currencyRow->setContentsMargins(8, 0, 0, 0);
  _currency = new DashboardCurrencyFilter(container);
  currencyRow->addWidget(_currency);
  headerRow->addSpacing(12);

  _period = new PeriodRangeDropdown(container);
  headerRow->addWidget(_period, 0, Qt::AlignVCenter);

  auto* stackHost = new QWidget;
  pageCol->addWidget(new WorkspaceCanvas(stackHost, false), 1);
  _stack = new QStackedLayout(stackHost);
  // _onStream picks pages by number, 0 for waiting and 2 for the content. The faces must therefore
  // be added before the scroll area, which has to remain the third page.
  _error = addStreamWaitFaces(_stack, dashboardScreenSized(13));
  _error->setObjectName(QStringLiteral("dashboardError"));

  auto* scroll = new QScrollArea;
  _stack->addWidget(scroll);
  makePageScroll(scroll);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  // QScrollArea::setWidget turns on the widget's background filling, so it has to be turned off
  // after this call, not before.
  scroll->setWidget(content);
  content->setAutoFillBackground(false);  // the cards stand on the page's own background
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 0, 24, 24);
  column->setSpacing(0);
  _banner = new MentorPromptBanner(container);
  column->addWidget(_banner);
  _cards = new MetricCardsRow(container);
  column->addWidget(_cards);
  column->addSpacing(16);
  // The calendar and the three panels below it work out their figures over every trade and
  // make many widgets: each comes in a turn of its own once the page is up.
  _calendarHost = new QWidget;
  column->addWidget(_calendarHost);
  // The host keeps the calendar's place between the cards and the panels, so a calendar made later
  // needs no index into the column.
  auto* calendarColumn = new QVBoxLayout(_calendarHost);
  calendarColumn->setContentsMargins(0, 0, 0, 0);
  column->addSpacing(16);
  _panels = new QHBoxLayout;
  _panels->setSpacing(16);
  column->addLayout(_panels);
  column->addStretch(1);
  // Counts down what is still to be made: 2 means the calendar is next, 1 the three panels, 0 that
  // all is done.
  _pendingSections = 2;
  // True while the latest additions have not been painted yet. paintEvent clears it and brings the
  // next section forward.
  _awaitingFrame = true;
  _sectionTimer.setSingleShot(true);
  connect(&_sectionTimer, &QTimer::timeout, this, &DashboardScreen::_buildNextSection);
  // Started here in case no paint comes. A typical run: the first paint cuts the wait to 12 ms,
  // the calendar is built, a further paint starts another 12 ms, and the panels follow.
  _sectionTimer.start(kUnpaintedSectionGapMs);

  // Listening starts the calendar's days on a worker while the page goes up.
  _subscriptions.push_back(container.listen(state::calendarAllDaysWorkProvider, [this](const auto&) {
    // Acts only if the calendar's turn has come and gone without its days, which is the one case
    // with no timer running and no frame awaited. Otherwise the pending turn checks the days
    // itself, and starting here would cut its rest short or build twice as eagerly.
    if (_pendingSections == 2 && !_awaitingFrame && !_sectionTimer.isActive()) _sectionTimer.start(kSectionGapMs);
  }));
  _subscriptions.push_back(
      container.listen(state::dashboardStatsStreamProvider, [this](const auto&) { _onStream(); }));
  _subscriptions.push_back(container.listen(state::dashboardMetricModeProvider,
                                            [this](MetricMode mode) { _toggle->setMode(mode); }));
  // Uses the same rule as the filter's wanted(): more than one currency. The two must stay alike,
  // since wanted() sets the first state just below and this sets the later ones.
  _subscriptions.push_back(container.listen(state::availableCurrenciesProvider, [this](const auto& codes) {
    _currencyBox->setVisible(codes.size() > 1);
  }));
  _currencyBox->setVisible(_currency->wanted());
  // Chooses the first page and the share button's state without waiting for the stream to change.
  _onStream();
}

DashboardScreen::~DashboardScreen() = default;

// Makes one section per call and arranges for the next, so the event loop can paint and handle
// input in between. The calendar comes first, and the panels wait for it even when their own
// figures are ready.
void DashboardScreen::_buildNextSection() {
  if (_pendingSections == 2 && !calendarDaysLanded(_container)) {
    // Its days are worked out on a worker: the place stays empty until they land.
    _awaitingFrame = false;
    // Leaves without restarting the timer and with the count still at 2. The cleared flag is what
    // lets the listener for the days start the timer again; left set, it would keep that listener
    // from acting.
    return;
  }
  if (_pendingSections == 2) {
    _calendar = new DashboardCalendarSection(_container);
    _calendarHost->layout()->addWidget(_calendar);
  } else if (_pendingSections == 1) {
    _miniEquity = new MiniEquityCurve(_container);
    _byDay = new PerformanceByDayOfWeek(_container);
    _bySymbol = new PerformanceBySymbol(_container);
    // Equal stretch gives the three panels the same share of the width, and top alignment lets
    // each keep its own height.
    for (QWidget* panel : {static_cast<QWidget*>(_miniEquity), static_cast<QWidget*>(_byDay),
                           static_cast<QWidget*>(_bySymbol)})
      _panels->addWidget(panel, 1, Qt::AlignTop);
  }
  // The guard keeps the count from going below zero should a further call come after the last
  // section.
  if (_pendingSections > 0) --_pendingSections;
  _awaitingFrame = _pendingSections > 0;
  // Should the page not be painted (hidden, or out of sight), the next comes a little later.
  if (_awaitingFrame) _sectionTimer.start(kUnpaintedSectionGapMs);
}

// Decides two things from the stream: whether there is anything to share, and which page of the
// stack is shown.
void DashboardScreen::_onStream() {
  const auto& stream = _container.read(state::dashboardStatsStreamProvider);
  // Without a single context the rows are the trades table's; this stream has their state.
  const auto& rows = _container.read(state::selectedContextProvider).size() == 1
                         ? stream
                         : _container.read(state::tradeStatsStreamProvider);
  // The state is taken from the dashboard's stream and the rows from whichever was chosen above.
  // Both must agree, so during loading or after an error there is no share button even when rows
  // are held.
  const bool hasRows = stream.kind == state::AsyncValue<state::TradeStatsRecords>::Kind::data && rows.value &&
                       !rows.value->empty();
  // Set before the early return for errors, so a failure also hides a button that was visible.
  _shareBox->setVisible(hasRows);
  // An error takes the place of the page even if an older value is still held.
  if (stream.hasError()) {
    showStreamError(_stack, _error, stream.error);
    return;
  }
  // The waiting face is for a first load only. A reload that still holds a value keeps the content
  // up, so changing a filter need not blank the page.
  _stack->setCurrentIndex(stream.isLoading() && !stream.value ? 0 : 2);
}

void DashboardScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colors::windowBackground);
  if (_awaitingFrame) {
    // The frame with what is made so far is being painted: the next section follows after a
    // rest of about a frame, so making one and painting the other never run back to back.
    _awaitingFrame = false;
    // Starting a running timer restarts it, so this replaces the 48 ms fallback with the shorter
    // gap. As the flag is already cleared, repeated paints can't keep pushing the next section
    // back.
    _sectionTimer.start(kSectionGapMs);
  }
}

// The stack's page number: 0 while waiting, 2 when the content is shown.
int DashboardScreen::shownState() const { return _stack->currentIndex(); }

}  // namespace vp
