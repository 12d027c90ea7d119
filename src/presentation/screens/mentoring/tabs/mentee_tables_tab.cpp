#include "presentation/screens/mentoring/tabs/mentee_tables_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

#include "presentation/theme/app_colors.h"
#include "presentation/screens/mentoring/tabs/mentee_calendar_body.h"
#include "presentation/screens/mentoring/widgets/mentor_filter_panel.h"
#include "presentation/screens/mentoring/widgets/mentor_metrics_banner.h"
#include "presentation/screens/mentoring/widgets/mentor_table_view.h"
#include "presentation/utils/text_label.h"
#include "domain/utils/time_utils.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/metric_mode_provider.h"

namespace vp {

namespace {

std::string menteeTabText(const Json& map, const char* key) {
  if (!map.is_object()) return {};
  const auto it = map.find(key);
  return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The selected sheet, else the first shared one.
std::optional<std::string> menteeTabSheetId(const state::JsonMapList& sheets, const std::optional<std::string>& selected) {
  if (selected) return selected;
  if (sheets.empty()) return std::nullopt;
  const std::string id = menteeTabText(sheets.front(), "id");
  if (id.empty()) return std::nullopt;
  return id;
}

}  // namespace

std::vector<state::Override> menteeTablesScopeOverrides(const std::string& menteeId) {
  using namespace state;
  std::vector<Override> out{
      domainTradeStatsProvider.overrideWith(
          [menteeId](Ref& ref) { return ref.watch(menteeDomainTradeStatsProvider(menteeId)); }),
      selectedPeriodProvider.overrideWith(
          [](Ref&) { return std::make_shared<ValueNotifier<Period>>(Period::allTime); }),
      customDateRangeProvider.overrideWith(
          [](Ref&) { return std::make_shared<ValueNotifier<std::optional<DateRange>>>(); }),
      lastNTradesCountProvider.overrideWith(
          [](Ref&) { return std::make_shared<ValueNotifier<int64_t>>(kDefaultLastNTradesCount); }),
      selectedMonthProvider.overrideWith(
          [](Ref&) { return std::make_shared<ValueNotifier<int64_t>>(startOfLocalMonth(nowMs())); }),
      calendarMetricModeProvider.overrideWith([](Ref&) { return detail::rMode(); }),
  };
  for (auto& o : calendarMentorScopeOverrides()) out.push_back(std::move(o));
  return out;
}

MenteeTablesTab::MenteeTablesTab(state::ProviderContainer& container, std::string menteeId, QWidget* parent)
    : QWidget(parent), _container(container), _menteeId(std::move(menteeId)) {
  setObjectName(QStringLiteral("vpMenteeTablesTab"));
  _stack = new QStackedLayout(this);
  QFont emptyFont = font();
  emptyFont.setPixelSize(13);
  _empty = textLabel(QStringLiteral("No shared tables"), emptyFont, colors::secondaryText, this);
  _empty->setAlignment(Qt::AlignCenter);
  _stack->addWidget(_empty);

  // On the next turn: a new sheet replaces the scope, which must not happen while the
  // screen's container is still telling its listeners.
  auto resync = [this](const auto&) {
    if (_syncPending) return;
    _syncPending = true;
    QTimer::singleShot(0, this, [this] {
      _syncPending = false;
      _sync();
    });
  };
  _subscriptions.push_back(_container.listen(state::menteeSheetsProvider(_menteeId), resync));
  _subscriptions.push_back(_container.listen(state::menteeSelectedSheetIdProvider(_menteeId), resync));
  _subscriptions.push_back(_container.listen(state::menteeSelectedSubTabProvider(_menteeId), resync));
  _subscriptions.push_back(_container.listen(state::menteeTableContentWidthProvider(_menteeId),
                                             [this](double width) { emit contentWidthChanged(width); }));
  _sync();
}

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

void MenteeTablesTab::_sync() {
  const auto& sheets = _container.read(state::menteeSheetsProvider(_menteeId));
  const auto& selected = _container.read(state::menteeSelectedSheetIdProvider(_menteeId));
  const auto sheetId = menteeTabSheetId(sheets, selected);
  const int subTab = _container.read(state::menteeSelectedSubTabProvider(_menteeId));
  if (!sheetId) {
    if (_scope) _rebuildScope(std::nullopt);
    _stack->setCurrentWidget(_empty);
    return;
  }
  if (!_scope || sheetId != _sheetId) {
    _rebuildScope(sheetId);
    _subTab = subTab;
    _rebuildContent();
    return;
  }
  if (subTab != _subTab) {
    _subTab = subTab;
    _rebuildContent();
  }
}

void MenteeTablesTab::_rebuildScope(const std::optional<std::string>& sheetId) {
  _clearContent();
  _scopeSubscriptions.clear();
  _scope.reset();
  _sheetId = sheetId;
  _scopeKey.clear();
  if (!sheetId) {
    _container.notifier(state::menteeTableContentWidthProvider(_menteeId)).set(0);
    return;
  }
  _scopeKey = "mentee_" + *sheetId;
  _scope = std::make_unique<state::ProviderContainer>(_container, menteeTablesScopeOverrides(_menteeId));
}

void MenteeTablesTab::_clearContent() {
  if (!_content) return;
  _stack->removeWidget(_content);
  delete _content;
  _content = nullptr;
  _table = nullptr;
  _filterPanel = nullptr;
  _banner = nullptr;
  _calendar = nullptr;
}

void MenteeTablesTab::_rebuildContent() {
  _clearContent();
  _scopeSubscriptions.clear();
  state::ProviderContainer& scope = *_scope;
  _content = new QWidget(this);
  auto* row = new QHBoxLayout(_content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _stack->addWidget(_content);
  _stack->setCurrentWidget(_content);

  if (_subTab == 1) {
    _calendar = new MenteeCalendarBody(scope, _content);
    _calendar->setMaximumWidth(1000);
    row->addWidget(_calendar, 1, Qt::AlignHCenter);
    _container.notifier(state::menteeTableContentWidthProvider(_menteeId)).set(0);
    return;
  }

  _filterPanel = new MentorFilterPanel(scope, _menteeId, _content);
  _filterPanel->setFixedWidth(MentorFilterPanel::kWidth);
  row->addWidget(_filterPanel);
  auto* right = new QWidget(_content);
  auto* column = new QVBoxLayout(right);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _banner = new MentorMetricsBanner(scope, _menteeId, _menteeId + "_" + _sheetId.value_or(""), {}, right);
  column->addWidget(_banner);
  _table = new MentorTableView(scope, _menteeId, right);
  column->addWidget(_table, 1);
  row->addWidget(right, 1);

  auto feed = [this](const auto&) { _feedTable(); };
  _scopeSubscriptions.push_back(scope.listen(state::menteeTemplateColumnsProvider(_menteeId), feed));
  _scopeSubscriptions.push_back(scope.listen(state::menteeTradesBySheetProvider(_menteeId), feed));
  _scopeSubscriptions.push_back(scope.listen(state::menteeTradeImagesProvider(_menteeId), feed));
  _scopeSubscriptions.push_back(scope.listen(state::mentorHiddenColumnsProvider(_menteeId), feed));
  _scopeSubscriptions.push_back(scope.listen(state::mentorFilterPanelOpenProvider(_menteeId), feed));
  _feedTable();
}

void MenteeTablesTab::_feedTable() {
  if (!_table || !_scope || !_sheetId) return;
  state::ProviderContainer& scope = *_scope;
  const auto& sheets = scope.read(state::menteeSheetsProvider(_menteeId));
  std::string templateId;
  std::optional<std::string> brokerType;
  for (const Json& sheet : sheets) {
    if (menteeTabText(sheet, "id") != *_sheetId) continue;
    templateId = menteeTabText(sheet, "template_id");
    const auto broker = sheet.find("broker_type");
    if (broker != sheet.end() && broker->is_string()) brokerType = broker->get<std::string>();
  }
  MentorTableInputs in;
  const auto& columns = scope.read(state::menteeTemplateColumnsProvider(_menteeId));
  if (const auto it = columns.find(templateId); it != columns.end()) in.columns = it->second;
  const auto& trades = scope.read(state::menteeTradesBySheetProvider(_menteeId));
  if (const auto it = trades.find(*_sheetId); it != trades.end()) in.trades = it->second;
  in.brokerType = brokerType;
  const auto& images = scope.read(state::menteeTradeImagesProvider(_menteeId));
  // Grouped again only when the images list itself changes.
  if (!_screenshots || !images.sharesRowsWith(_groupedImages)) {
    _groupedImages = images;
    _screenshots = groupMentorScreenshots(images.rows());
  }
  in.screenshots = _screenshots;
  _table->setInputs(in);

  const std::vector<Json>& visible = _table->visibleColumns();
  std::set<std::string> types;
  for (const Json& c : visible) {
    const std::string t = menteeTabText(c, "semantic_type");
    if (!t.empty()) types.insert(t);
  }
  _banner->setSemanticTypes(std::move(types));
  _filterPanel->setVisible(scope.read(state::mentorFilterPanelOpenProvider(_menteeId)));
  _filterPanel->setColumns(visible);
  _filterPanel->setTrades(in.trades.rows());
}

}  // namespace vp
