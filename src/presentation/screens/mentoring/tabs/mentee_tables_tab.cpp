/*
 * Shows one shared sheet of a mentee through one of nine sub-tabs. Changes of sheet or sub-tab in
 * the screen's container ask for a sync on the next event loop turn; _sync compares them with what
 * was last built and makes a new scope, new content only, or nothing. The content reads a child
 * scope, so widgets and subscriptions must always go before that scope does. While the table is on
 * view, changes inside the scope do not rebuild it: _feedTable pushes fresh inputs into the
 * widgets already there.
 */
#include "presentation/screens/mentoring/tabs/mentee_tables_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

#include "domain/mentoring/mentee_snapshot.h"
#include "domain/utils/log.h"
#include "presentation/screens/equity/equity_chart.h"
#include "presentation/screens/mentoring/tabs/mentee_analysis_bodies.h"
#include "presentation/screens/mentoring/tabs/mentee_calendar_body.h"
#include "presentation/screens/mentoring/tabs/mentee_tab_parts.h"
#include "presentation/screens/mentoring/widgets/mentor_column_visibility_panel.h"
#include "presentation/screens/mentoring/widgets/mentor_filter_panel.h"
#include "presentation/screens/mentoring/widgets/mentor_metrics_banner.h"
#include "presentation/screens/mentoring/widgets/mentor_table_view.h"
#include "presentation/screens/time_analysis/time_analysis_content.h"
#include "presentation/screens/trades/widgets/filters/filter_popup_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/text_label.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/period_range_dropdown.h"
#include "services/mentor_column_resolver.h"
#include "state/providers/mentee_analysis_scope.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/metric_mode_provider.h"

namespace vp {

namespace {

// Shared by the toolbar and the scrolling chip strip inside it, which must not be taller.
constexpr int kMenteeToolbarHeight = 28;

// A key whose text is empty does not count as a filter: one filled and one empty entry give 1.
int menteeActiveFilterCount(const mentoring::MentorFilterState& filters) {
  int count = 0;
  for (const auto& [key, text] : filters)
    if (!text.empty()) ++count;
  return count;
}

// Guards the cast to the enum: -1, 0 and 9 all give the table, 8 gives psyche.
MenteeSubTab menteeShownSubTab(int index) {
  return index >= 1 && index < kMenteeSubTabCount ? static_cast<MenteeSubTab>(index) : MenteeSubTab::table;
}

QHBoxLayout* menteeTabRow(QWidget* w, int spacing = 0) {
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

// The Table sub-tab's controls: "Clear all" while filters are set, the columns button and
// the filter chip; made again when the filters or the panel's state change.
class MenteeTableControls : public QWidget {
 public:
  MenteeTableControls(state::ProviderContainer& scope, std::string menteeId, state::JsonMapList columns,
                      std::optional<std::string> brokerType, QWidget* parent)
      : QWidget(parent),
        _scope(scope),
        _menteeId(std::move(menteeId)),
        _columns(std::move(columns)),
        _brokerType(std::move(brokerType)) {
    setObjectName(QStringLiteral("vpMenteeTableControls"));
    _row = menteeTabRow(this, 8);
    auto later = [this](const auto&) {
      // Queued, so the row is not rebuilt while the provider is still telling its listeners. With
      // `this` as the context, the call is dropped if the widget is destroyed first. Two changes
      // in one turn rebuild twice, the second time to the same result.
      QMetaObject::invokeMethod(this, [this] { _rebuild(); }, Qt::QueuedConnection);
    };
    _subs.push_back(_scope.listen(state::mentorFilterStateProvider(_menteeId), later));
    _subs.push_back(_scope.listen(state::mentorFilterPanelOpenProvider(_menteeId), later));
    _rebuild();
  }

 private:
  void _rebuild() {
    while (QLayoutItem* item = _row->takeAt(0)) {
      if (QWidget* w = item->widget()) {
        // Deletion waits for the event loop, so the old widget must be hidden now or it would show
        // beside its replacement.
        w->hide();
        w->deleteLater();  // the tap inside may be what rebuilds
      }
      // takeAt hands the layout item over to the caller, and deleting the item does not delete its
      // widget.
      delete item;
    }
    const int count = menteeActiveFilterCount(_scope.read(state::mentorFilterStateProvider(_menteeId)));
    const bool open = _scope.read(state::mentorFilterPanelOpenProvider(_menteeId));
    if (count > 0) {
      // Setting an empty filter state triggers the listener above, and the rebuild that follows
      // leaves this link out.
      auto* clear = new TextLink(QStringLiteral("Clear all"), 11, QFont::Medium, [this] {
        _scope.notifier(state::mentorFilterStateProvider(_menteeId)).set({});
      }, this);
      clear->setObjectName(QStringLiteral("vpMenteeClearAll"));
      _row->addWidget(clear);
    }
    auto* columns = new AppIconButton(Glyph::columns, [this] {
      showMentorColumnVisibilityPanel(_brokerType, _columns.rows(), this, _scope, _menteeId);
    }, 24, 14, this);
    columns->setObjectName(QStringLiteral("vpMenteeColumnsButton"));
    columns->setTooltipText(QStringLiteral("Columns"));
    columns->setColor(colors::secondaryText);
    _row->addWidget(columns);
    // Active covers both cases: a closed panel with two filters set shows "Filter (2)" in the
    // active colours, but with the outlined icon.
    _row->addWidget(new MenteeFilterToggleChip(open || count > 0, open, count, [this] {
      auto& panel = _scope.notifier(state::mentorFilterPanelOpenProvider(_menteeId));
      // The state is read at the moment of the tap rather than taken from `open`, which dates from
      // the last rebuild.
      panel.set(!panel.state());
    }, this));
  }

  state::ProviderContainer& _scope;
  std::string _menteeId;
  state::JsonMapList _columns;
  std::optional<std::string> _brokerType;
  QHBoxLayout* _row = nullptr;
  // Declared last and so destroyed first: the listeners go before the members that a rebuild
  // reads.
  std::vector<state::Subscription> _subs;
};

// The toolbar's left part: the nine sub-tab chips in a row that scrolls when narrow.
QWidget* menteeSubTabSegment(state::ProviderContainer& container, const std::string& menteeId, int selected,
                             QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(QStringLiteral("vpMenteeSubTabSegment"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* chips = new QWidget;
  auto* row = menteeTabRow(chips, 4);
  // Resolved in the same way as the content, so an index out of range marks the Table chip while
  // the table shows.
  const int shown = int(menteeShownSubTab(selected));
  for (int i = 0; i < kMenteeSubTabCount; ++i) {
    // The tap writes to the screen's container, not to the sheet's scope, so the chosen sub-tab
    // outlives a change of sheet. The tab's listener only schedules the rebuild, which is why this
    // chip is not deleted inside its own tap.
    auto* chip = new MenteeSubTabChip(menteeSubTabLabel(i), i == shown, [&container, menteeId, i] {
      container.notifier(state::menteeSelectedSubTabProvider(menteeId)).set(i);
    }, chips);
    row->addWidget(chip, 0, Qt::AlignVCenter);
  }
  // Takes up the spare width, so the chips stay together on the left.
  row->addStretch(1);
  scroll->setWidget(chips);
  scroll->viewport()->setAutoFillBackground(false);
  // Lets the strip shrink and scroll in a narrow window instead of demanding room for all nine
  // chips.
  scroll->setMinimumWidth(120);
  scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  scroll->setFixedHeight(kMenteeToolbarHeight);
  return scroll;
}

}  // namespace

std::vector<state::Override> menteeTablesScopeOverrides(const std::string& menteeId) {
  return state::menteeAnalysisScopeOverrides(menteeId);
}

// The labels stand in the order of MenteeSubTab, since the same index is cast to the enum: 3 is
// "Time Analysis" and timeAnalysis. A new sub-tab means changing the enum, the count and this list
// together. An index outside the list gives a null string.
QString menteeSubTabLabel(int index) {
  static const char* const kLabels[kMenteeSubTabCount] = {"Table",         "Calendar", "Equity Curve",
                                                          "Time Analysis", "Distributions", "Compare",
                                                          "Hyper Edge",    "Full Report",   "Psyche"};
  return index >= 0 && index < kMenteeSubTabCount ? QString::fromLatin1(kLabels[index]) : QString();
}

namespace {

// The distinct semantic types of the columns: two columns of one type give one entry, and a column
// with an empty type gives none.
std::set<std::string> menteeBannerTypes(const std::vector<Json>& columns) {
  std::set<std::string> types;
  for (const Json& c : columns) {
    const std::string t = mentoring::rowText(c, "semantic_type");
    if (!t.empty()) types.insert(t);
  }
  return types;
}

}  // namespace

MenteeTablesTab::MenteeTablesTab(state::ProviderContainer& container, std::string menteeId, QWidget* parent)
    : QWidget(parent), _container(container), _menteeId(std::move(menteeId)) {
  setObjectName(QStringLiteral("vpMenteeTablesTab"));
  _stack = new QStackedLayout(this);
  QFont emptyFont = font();
  emptyFont.setPixelSize(13);
  _empty = textLabel(QStringLiteral("No shared tables"), emptyFont, colors::secondaryText, this);
  _empty->setAlignment(Qt::AlignCenter);
  _stack->addWidget(_empty);
  _page = new QWidget(this);
  _pageLayout = new QVBoxLayout(_page);
  _pageLayout->setContentsMargins(0, 0, 0, 0);
  _pageLayout->setSpacing(0);
  _stack->addWidget(_page);

  // These three changes only ask for a sync; none of them touches the widgets directly.
  auto resync = [this](const auto&) { _scheduleSync(); };
  _subscriptions.push_back(_container.listen(state::menteeSheetsProvider(_menteeId), resync));
  _subscriptions.push_back(_container.listen(state::menteeSelectedSheetIdProvider(_menteeId), resync));
  _subscriptions.push_back(_container.listen(state::menteeSelectedSubTabProvider(_menteeId), resync));
  // Passed on at once as a signal. Nobody can have connected to it during this constructor, so a
  // caller gets the first value from contentWidth().
  _subscriptions.push_back(_container.listen(state::menteeTableContentWidthProvider(_menteeId),
                                             [this](double width) { emit contentWidthChanged(width); }));
  // Called directly rather than scheduled, so the tab already has its content when the constructor
  // returns.
  _sync();
}

// Needed because ~QWidget deletes child widgets only after the members are destroyed, and by then
// _scope would be gone under widgets that still read it.
MenteeTablesTab::~MenteeTablesTab() {
  // Widgets reading the scope go before it.
  _clearContent();
  _scopeSubscriptions.clear();
  _scope.reset();
}

double MenteeTablesTab::contentWidth() const {
  if (!_scope) return 0;
  return _container.read(state::menteeTableContentWidthProvider(_menteeId));
}

void MenteeTablesTab::_scheduleSync() {
  // On the next turn: a new sheet replaces the scope, which must not happen while the
  // screen's container is still telling its listeners.
  if (_syncPending) return;
  // Merges requests: a new sheet list and a new selected sheet in one turn lead to a single _sync.
  // The flag is cleared before _sync runs, so a change made during it can schedule another. The
  // timer has the tab as its context and does not fire after the tab is destroyed.
  _syncPending = true;
  QTimer::singleShot(0, this, [this] {
    _syncPending = false;
    _sync();
  });
}

// Compares the wanted sheet and sub-tab with _sheetId and _subTab, which hold what was last built.
// When neither has changed nothing is rebuilt, and scroll positions and open panels stay as they
// are.
void MenteeTablesTab::_sync() {
  const auto& sheets = _container.read(state::menteeSheetsProvider(_menteeId));
  const MenteeSheetInputs inputs = menteeSheetInputs(_container, _menteeId);
  const int subTab = _container.read(state::menteeSelectedSubTabProvider(_menteeId));
  if (sheets.empty() || !inputs.sheetId) {
    // Skipped when the tab is already empty, so repeated syncs without a sheet do no work.
    if (_scope) _rebuildScope(std::nullopt);
    _stack->setCurrentWidget(_empty);
    return;
  }
  // Another sheet always rebuilds the content, even on the same sub-tab, because the old widgets
  // refer to the scope being replaced. _subTab is set first since _rebuildContent works from it.
  if (!_scope || inputs.sheetId != _sheetId) {
    _rebuildScope(inputs.sheetId);
    _subTab = subTab;
    _rebuildContent();
    return;
  }
  // The sheet is the same, so the scope is kept, and the state held in it survives the switch of
  // sub-tab.
  if (subTab != _subTab) {
    _subTab = subTab;
    _rebuildContent();
  }
}

// Takes things down in a fixed order: widgets, then subscriptions, then the scope that both refer
// to. Without a sheet it stops there and leaves _scope null, which contentWidth() and _feedTable
// check for.
void MenteeTablesTab::_rebuildScope(const std::optional<std::string>& sheetId) {
  _clearContent();
  _scopeSubscriptions.clear();
  // Dropping the scope drops its state with it, and cancels a search still running in it.
  _scope.reset();
  _sheetId = sheetId;
  _scopeKey = state::menteeAnalysisScopeKey(sheetId);
  if (!sheetId) {
    // No table is left to report a width, so the old value is cleared here.
    _container.notifier(state::menteeTableContentWidthProvider(_menteeId)).set(0);
    return;
  }
  _scope = std::make_unique<state::ProviderContainer>(_container, state::menteeAnalysisScopeOverrides(_menteeId));
}

// Deletes at once instead of using deleteLater, since the caller may drop the scope straight
// after. This relies on _sync running from a timer or the constructor, never from within a tap on
// one of these widgets. Calling it twice is harmless, as null entries are skipped.
void MenteeTablesTab::_clearContent() {
  for (QWidget** w : {&_toolbar, &_body}) {
    if (!*w) continue;
    _pageLayout->removeWidget(*w);
    delete *w;
    *w = nullptr;
  }
  // These point into _body and were deleted with it. A null _table also makes _feedTable return
  // early.
  _table = nullptr;
  _filterPanel = nullptr;
  _banner = nullptr;
  _calendar = nullptr;
}

// Needs _scope to exist and _shown to be up to date, both of which _rebuildContent sees to before
// the call.
void MenteeTablesTab::_rebuildToolbar() {
  state::ProviderContainer& scope = *_scope;
  _toolbar = new QWidget(_page);
  _toolbar->setObjectName(QStringLiteral("vpMenteeToolbar"));
  _toolbar->setFixedHeight(kMenteeToolbarHeight);
  auto* row = menteeTabRow(_toolbar, 8);
  row->setContentsMargins(8, 0, 8, 0);
  // The chips get the screen's container, where the selected sub-tab is kept; the controls on the
  // right get the sheet's scope.
  row->addWidget(menteeSubTabSegment(_container, _menteeId, _subTab, _toolbar), 1);
  auto* controls = new QWidget(_toolbar);
  controls->setObjectName(QStringLiteral("vpMenteeToolbarControls"));
  auto* right = menteeTabRow(controls, 8);
  auto modeToggle = [&](const auto& provider) { right->addWidget(new MenteeModeToggle(scope, provider, controls)); };
  switch (_shown) {
    case MenteeSubTab::table: {
      const MenteeSheetInputs in = menteeSheetInputs(scope, _menteeId);
      right->addWidget(new MenteeTableControls(scope, _menteeId, in.columns, in.brokerType, controls));
      break;
    }
    case MenteeSubTab::calendar: modeToggle(state::calendarMetricModeProvider); break;
    case MenteeSubTab::equityCurve:
      modeToggle(state::equityMetricModeProvider);
      right->addWidget(new PeriodRangeDropdown(scope, controls));
      break;
    case MenteeSubTab::timeAnalysis: modeToggle(state::timeAnalysisMetricModeProvider); break;
    case MenteeSubTab::distributions: modeToggle(state::distributionMetricModeProvider); break;
    case MenteeSubTab::compare: modeToggle(state::compareMetricModeProvider); break;
    // Nothing to add for these two: the controls widget stays empty.
    case MenteeSubTab::hyperEdge:
    case MenteeSubTab::psyche: break;
    case MenteeSubTab::fullReport: right->addWidget(new PeriodRangeDropdown(scope, controls)); break;
  }
  row->addWidget(controls, 0, Qt::AlignVCenter);
  // Placed at index 0, above the body that _rebuildContent adds afterwards.
  _pageLayout->insertWidget(0, _toolbar);
}

// Runs only while a scope exists. The old subscriptions are cleared along with the content, so
// returning to the table does not pile up a second set of feed listeners.
void MenteeTablesTab::_rebuildContent() {
  _clearContent();
  _scopeSubscriptions.clear();
  state::ProviderContainer& scope = *_scope;
  _shown = menteeShownSubTab(_subTab);
  _stack->setCurrentWidget(_page);
  _rebuildToolbar();

  if (_shown == MenteeSubTab::table) {
    _body = _buildTable(_page);
    _pageLayout->addWidget(_body, 1);
    // Comes after _buildTable, which sets the table, banner and panel pointers that the feed
    // writes to.
    _feedTable();
    return;
  }
  // The other sub-tabs have no table, so its width goes back to 0.
  _container.notifier(state::menteeTableContentWidthProvider(_menteeId)).set(0);
  QWidget* child = nullptr;
  switch (_shown) {
    // _calendar is a second pointer to the same widget as `child`, kept for the accessor and not
    // deleted separately.
    case MenteeSubTab::calendar: child = _calendar = new MenteeCalendarBody(scope); break;
    case MenteeSubTab::equityCurve: {
      auto* chart = new EquityChart(scope);
      // The chart keeps this height in any window; the scroll area around it scrolls when the tab
      // is shorter.
      chart->setFixedHeight(600);
      auto* scroll = new QScrollArea;
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll->setStyleSheet(QStringLiteral(
          "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
      scroll->setWidget(chart);
      scroll->viewport()->setAutoFillBackground(false);
      child = scroll;
      break;
    }
    case MenteeSubTab::timeAnalysis: child = new TimeAnalysisContent(scope); break;
    case MenteeSubTab::distributions: child = new MenteeDistributionsBody(scope, _menteeId); break;
    case MenteeSubTab::compare: child = new MenteeCompareBody(scope, _menteeId); break;
    case MenteeSubTab::hyperEdge: child = new MenteeHyperEdgeBody(scope); break;
    case MenteeSubTab::fullReport: child = new MenteeFullReportBody(scope, _menteeId); break;
    case MenteeSubTab::psyche: child = new MenteePsycheBody(scope, _menteeId); break;
    // Already handled by the return above, so `child` is set in every case that gets past this
    // switch.
    case MenteeSubTab::table: break;
  }
  // A body that named itself keeps its name; the others get a common one.
  child->setObjectName(child->objectName().isEmpty() ? QStringLiteral("vpMenteeSubTabBody") : child->objectName());
  _body = new CenteredContent(child, 1000, ContentAlignment::center, _page);
  _body->setObjectName(QStringLiteral("vpMenteeCentredContent"));
  _pageLayout->addWidget(_body, 1);
}

// Creates the filter panel on the left and the banner above the table on the right. It leaves the
// table's rows and the panel's entries to _feedTable.
QWidget* MenteeTablesTab::_buildTable(QWidget* parent) {
  state::ProviderContainer& scope = *_scope;
  auto* content = new QWidget(parent);
  content->setObjectName(QStringLiteral("vpMenteeTableContent"));
  auto* row = menteeTabRow(content);
  _filterPanel = new MentorFilterPanel(scope, _menteeId, content);
  _filterPanel->setFixedWidth(MentorFilterPanel::kWidth);
  row->addWidget(_filterPanel);
  auto* right = new QWidget(content);
  auto* column = new QVBoxLayout(right);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Pins belong to the mentee and the sheet. Made with the sheet's types, so the feed below
  // does not build it a second time.
  const MenteeSheetInputs sheet = menteeSheetInputs(scope, _menteeId);
  // The third argument joins mentee and sheet: "m1" and "s1" give "m1_s1", so another sheet of the
  // same mentee gets another key.
  _banner = new MentorMetricsBanner(scope, _menteeId, _menteeId + "_" + _sheetId.value_or(""),
                                    menteeBannerTypes(resolveMentorVisibleColumns(sheet.columns.rows(), sheet.brokerType)),
                                    right);
  column->addWidget(_banner);
  _table = new MentorTableView(scope, _menteeId, right);
  column->addWidget(_table, 1);
  row->addWidget(right, 1);

  // Called directly, without the delay that _scheduleSync uses, because a feed replaces neither
  // the scope nor the tab's own widgets.
  auto feed = [this](const auto&) { _feedTable(); };
  _scopeSubscriptions.push_back(scope.listen(state::menteeTemplateColumnsProvider(_menteeId), feed));
  _scopeSubscriptions.push_back(scope.listen(state::menteeTradesBySheetProvider(_menteeId), feed));
  _scopeSubscriptions.push_back(scope.listen(state::menteeTradeImagesProvider(_menteeId), feed));
  _scopeSubscriptions.push_back(scope.listen(state::mentorHiddenColumnsProvider(_menteeId), feed));
  _scopeSubscriptions.push_back(scope.listen(state::mentorFilterPanelOpenProvider(_menteeId), feed));
  return content;
}

void MenteeTablesTab::_feedTable() {
  // There is nothing to feed when another sub-tab is on view or no sheet is shared.
  if (!_table || !_scope || !_sheetId) return;
  state::ProviderContainer& scope = *_scope;
  const MenteeSheetInputs sheet = menteeSheetInputs(scope, _menteeId);
  MentorTableInputs in;
  in.columns = sheet.columns;
  in.trades = sheet.trades;
  in.brokerType = sheet.brokerType;
  const auto& images = scope.read(state::menteeTradeImagesProvider(_menteeId));
  // Grouped again only when the images list itself changes (a new snapshot).
  if (!_screenshots || !images.sharesRowsWith(_groupedImages)) {
    // Remembers which list the grouping came from. Opening the filter panel also triggers a feed,
    // but the list is then the same and the existing map is handed out again. The map is replaced
    // rather than altered, as the table may still hold the old one.
    _groupedImages = images;
    _screenshots = groupMentorScreenshots(images.rows());
  }
  debugLog("MenteeTablesTab", "allImages=" + std::to_string(images.size()) +
                                  ", imagesByTradeId=" + std::to_string(_screenshots->size()));
  in.screenshots = _screenshots;
  _table->setInputs(in);

  // The banner's present types and the panel's entries: every column the table can show,
  // those the mentor hid included.
  const std::vector<Json> visible = resolveMentorVisibleColumns(sheet.columns.rows(), sheet.brokerType);
  _banner->setSemanticTypes(menteeBannerTypes(visible));
  // A closed panel is only hidden: it still receives the columns and trades below, so it is up to
  // date as soon as it opens.
  _filterPanel->setVisible(scope.read(state::mentorFilterPanelOpenProvider(_menteeId)));
  _filterPanel->setColumns(visible);
  _filterPanel->setTrades(in.trades);
}

}  // namespace vp
