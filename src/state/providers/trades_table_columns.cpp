/*
 * Provides the template in force, its live columns and the ids of columns found by semantic type,
 * and switches a sheet from a system template to an editable copy. Data flows from the selected
 * template or the current sheet to currentTemplateProvider, on to allColumnsProvider, and from
 * there to the filtered and sorted list in templateColumnsProvider. For writes,
 * ensureMutableTemplate decides whether a copy is needed; adoptTemplateCopy then carries the grid
 * state to the new column ids before it selects the copy, an order that has to stay.
 */
#include "state/providers/trades_table_columns.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "data/database/app_database.h"
#include "domain/compute/cell_readers.h"
#include "data/database/daos/template_dao.h"
#include "domain/compute/column_visibility_rules.h"
#include "domain/utils/number_text.h"
#include "domain/utils/unicode.h"
#include "services/sync_service.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/trades_table_provider.h"
#include "state/providers/trades_table_selection.h"
#include "state/providers/trades_table_sort.h"
#include "state/providers/trades_table_view_state.h"

namespace vp::state {

namespace {

using TemplateValue = AsyncValue<std::optional<db::TableTemplate>>;

// Amounts this close count as zero, or as equal when gross and net are compared, so that
// floating-point noise does not keep a redundant column.
constexpr double kZeroTolerance = 1e-7;
constexpr const char* kOanda = "oanda";

// Missing or unreadable text gives no number rather than 0, a difference the gross and net
// comparison relies on.
std::optional<double> cellNumber(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parseDouble(trimUtf8(*text));
}

// Missing and blank cells are passed over, but text that is not a number counts as content: "0.00"
// and "" leave the column redundant, while "n/a" or "-1.20" keeps it.
bool allZeroOrEmpty(const TradeList& trades, const std::string& columnId) {
  for (const auto& trade : trades) {
    auto text = cellTextAt(trade->data, columnId);
    if (!text || isBlankUtf8(*text)) continue;
    auto number = cellNumber(text);
    if (!number || std::fabs(*number) > kZeroTolerance) return false;
  }
  return true;
}

// Columns an OANDA statement never fills for these trades: fee columns that are all zero,
// and gross P&L when it always equals net P&L.
std::set<std::string> oandaRedundantColumnIds(const ColumnList& columns, const TradeList& trades) {
  std::set<std::string> ids;
  // Without this, allZeroOrEmpty would be true for an empty list and the fee columns would vanish
  // from a sheet that has no trades yet.
  if (trades.empty()) return ids;
  for (const char* type : {"COMMISSIONS", "SWAP", "FEE", "SPREAD"}) {
    // Only the first column of each type is examined; a second one of the same type stays.
    if (const auto* column = firstOfType(columns, type); column && allZeroOrEmpty(trades, column->id))
      ids.insert(column->id);
  }
  const auto* gross = firstOfType(columns, "PNL_GROSS");
  const auto* net = firstOfType(columns, "PNL_NET");
  if (!gross || !net) return ids;
  // One differing trade keeps the gross column: 12.50 against 12.50 goes on to the next trade,
  // 12.50 against 11.90 stops. A number on one side only also counts as a difference, whereas a
  // trade with neither is skipped, so gross is redundant too when no trade has either number.
  for (const auto& trade : trades) {
    auto g = cellNumber(cellTextAt(trade->data, gross->id));
    auto n = cellNumber(cellTextAt(trade->data, net->id));
    if (!g && !n) continue;
    if (!g || !n) return ids;
    if (std::fabs(*g - *n) > kZeroTolerance) return ids;
  }
  ids.insert(gross->id);
  return ids;
}

// The type stored on the sheet wins over that of its connection. A connection id that is not in
// the list gives no type, the same as a sheet without a broker.
std::optional<std::string> brokerTypeOf(const db::Sheet& sheet, const BrokerConnectionList& connections) {
  if (sheet.brokerType) return sheet.brokerType;
  if (!sheet.brokerConnectionId) return std::nullopt;
  for (const auto& c : connections)
    if (c.id == *sheet.brokerConnectionId) return c.brokerType;
  return std::nullopt;
}

// Searches the full column list, so a hidden column is found as well. Watching the list makes the
// calling provider recompute when a column changes.
std::optional<std::string> columnIdOfType(Ref& ref, const char* semanticType) {
  const auto& columns = StreamNotifier<ColumnList>::liveValue(ref.watch(allColumnsProvider));
  if (const auto* c = firstOfType(columns, semanticType)) return c->id;
  return std::nullopt;
}

// The grid state of the sheet is keyed by column id: once the sheet's trades moved to the
// copy's ids, the sort, filters, live widths and the focused and editing cells follow
// them. Filters and widths are copied, not moved: other sheets may still use the old ids.
void carryGridStateToCopy(ProviderContainer& container, db::AppDatabase& db, const std::string& sheetId,
                          const std::string& fromTemplateId, const std::string& toTemplateId) {
  // Old id to new id, holding only columns that have a counterpart under a different id; state of
  // the others is left as it is.
  std::map<std::string, std::string> mapped;
  for (const auto& column : db.templateDao().getColumnsForTemplate(fromTemplateId))
    if (auto id = db.templateDao().findMappedColumnId(column.id, toTemplateId); id && *id != column.id)
      mapped[column.id] = *id;
  if (mapped.empty()) return;
  // The returned pointer refers into `mapped`, which must not change after this point.
  auto mapId = [&](const std::string& id) -> const std::string* {
    auto it = mapped.find(id);
    return it == mapped.end() ? nullptr : &it->second;
  };

  auto& sort = container.notifier(sortStateProvider(sheetId));
  // Keeps the direction and replaces only the column. A sort on a column without a counterpart is
  // left alone.
  if (const auto& value = sort.state(); value.value && *value.value)
    if (const auto* to = mapId((*value.value)->columnId)) sort.setSort(SortState{*to, (*value.value)->ascending});

  FilterMap filters = container.read(filterStateProvider);
  bool filtersChanged = false;
  // A filter already present under the new id is kept and not overwritten by the old one.
  for (const auto& [from, to] : mapped)
    if (auto it = filters.find(from); it != filters.end() && filters.count(to) == 0) {
      filters[to] = it->second;
      filtersChanged = true;
    }
  if (filtersChanged) container.notifier(filterStateProvider).set(std::move(filters));

  ColumnWidthMap widths = container.read(columnWidthOverrideProvider);
  bool widthsChanged = false;
  // Unlike filters, a live width under the old id replaces the one under the new id.
  // storeColumnWidth depends on this copying and therefore drops both entries after its write.
  for (const auto& [from, to] : mapped)
    if (auto it = widths.find(from); it != widths.end()) {
      widths[to] = it->second;
      widthsChanged = true;
    }
  if (widthsChanged) container.notifier(columnWidthOverrideProvider).set(std::move(widths));

  // Both providers hold an optional CellAddress; the trade stays the same and only the column id
  // is exchanged.
  for (const auto* holder : {&focusedCellProvider, &editingCellProvider}) {
    const auto& cell = container.read(*holder);
    if (!cell) continue;
    if (const auto* to = mapId(cell->columnId)) container.notifier(*holder).set(CellAddress{cell->tradeId, *to});
  }
}

}  // namespace

// The result points into `columns` and is valid only as long as that list lives unchanged. With
// several columns of one type the first in list order is returned; columns without a type never
// match.
const db::TemplateColumn* firstOfType(const ColumnList& columns, const char* semanticType) {
  for (const auto& c : columns)
    if (c.semanticType && *c.semanticType == semanticType) return &c;
  return nullptr;
}

const Provider<TemplateValue> currentTemplateProvider("currentTemplateProvider", [](Ref& ref) -> TemplateValue {
  auto db = ref.watch(databaseProvider);
  const auto& selected = ref.watch(selectedTemplateIdProvider);
  try {
    // An explicit selection takes precedence and ends the run here, so the current sheet is not
    // watched while a template is selected.
    if (selected) return TemplateValue::data(db->templateDao().getTemplate(*selected));
    const auto& sheet = ref.watch(currentSheetProvider);
    if (sheet.isLoading()) return TemplateValue::loading();
    if (sheet.hasError()) return TemplateValue::failure(sheet.error);
    // Reached when the sheet has finished loading but there is none: the user's default template
    // stands in.
    if (!sheet.value || !*sheet.value)
      return TemplateValue::data(db->templateDao().getDefaultTemplate(ref.watch(currentUserIdProvider)));
    return TemplateValue::data(db->templateDao().getTemplate((*sheet.value)->templateId));
  } catch (const std::exception& e) {
    // A database exception becomes the provider's error state, which allColumnsProvider passes on.
    return TemplateValue::failure(e.what());
  }
});

const NotifierProvider<StreamNotifier<ColumnList>> allColumnsProvider("allColumnsProvider", [](Ref& ref) {
  const auto& tpl = ref.watch(currentTemplateProvider);
  auto db = ref.watch(databaseProvider);
  if (tpl.isLoading()) return StreamNotifier<ColumnList>::loading();
  if (tpl.hasError()) return StreamNotifier<ColumnList>::failed(tpl.error);
  // No template is a finished, empty list, not a loading state.
  if (!*tpl.value) return StreamNotifier<ColumnList>::single({});
  // Copied so that the subscription lambda can hold the id by value instead of referring to `tpl`.
  std::string templateId = (*tpl.value)->id;
  return StreamNotifier<ColumnList>::start([db, templateId](auto onRows, auto onError) {
    return db->templateDao().watchColumnsForTemplate(templateId, onRows, onError);
  });
});

// Shaped from the live columns of `allColumnsProvider`, so a column edit is read once for
// both lists.
const NotifierProvider<StreamNotifier<ColumnList>> templateColumnsProvider(
    "templateColumnsProvider", [](Ref& ref) {
      const auto& all = ref.watch(allColumnsProvider);
      // The asset class decides nothing here yet, but a change of it rebuilds the list.
      (void)ref.watch(singleSelectedAssetClassProvider);
      const auto& sheetValue = ref.watch(currentSheetProvider);
      const auto& connections = StreamNotifier<BrokerConnectionList>::liveValue(ref.watch(brokerConnectionsProvider));
      std::optional<std::string> brokerType;
      if (sheetValue.value && *sheetValue.value) brokerType = brokerTypeOf(**sheetValue.value, connections);

      TradeList oandaTrades;
      // Trades are watched for OANDA sheets only; for other sheets an edited trade does not
      // rebuild the column list.
      if (brokerType == kOanda) oandaTrades = StreamNotifier<TradeList>::liveValue(ref.watch(rawTradesProvider));

      return StreamNotifier<ColumnList>::derivedFrom(all, [&](const ColumnList& columns) {
        ColumnList visible;
        for (const auto& c : columns) {
          if (!c.isVisible) continue;
          // With an unknown broker type this test is skipped and every visible column stays.
          if (brokerType && !isColumnApplicable(c.semanticType, *brokerType)) continue;
          visible.push_back(c);
        }
        // Stable, so columns with an equal sortOrder keep the order they arrived in.
        std::stable_sort(visible.begin(), visible.end(),
                         [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
        if (brokerType == kOanda && !oandaTrades.empty()) {
          // Works on the columns still visible: if net P&L is hidden, there is nothing to compare
          // gross with, and gross stays.
          auto redundant = oandaRedundantColumnIds(visible, oandaTrades);
          std::erase_if(visible, [&](const auto& c) { return redundant.count(c.id) > 0; });
        }
        return visible;
      });
    });

const Provider<std::optional<std::string>> assetClassColumnIdProvider(
    "assetClassColumnIdProvider", [](Ref& ref) { return columnIdOfType(ref, "ASSET_CLASS"); });
const Provider<std::optional<std::string>> tickerColumnIdProvider(
    "tickerColumnIdProvider", [](Ref& ref) { return columnIdOfType(ref, "TICKER"); });
const Provider<std::optional<std::string>> stopTicksColumnIdProvider(
    "stopTicksColumnIdProvider", [](Ref& ref) { return columnIdOfType(ref, "STOP_TICKS"); });
const Provider<std::optional<std::string>> riskLoadColumnIdProvider(
    "riskLoadColumnIdProvider", [](Ref& ref) { return columnIdOfType(ref, "RISK_LOAD"); });
const Provider<std::optional<std::string>> utilizationColumnIdProvider(
    "utilizationColumnIdProvider", [](Ref& ref) { return columnIdOfType(ref, "UTILIZATION"); });

const Provider<std::set<std::string>> availableSemanticTypesProvider(
    "availableSemanticTypesProvider", [](Ref& ref) {
      std::set<std::string> types;
      // Taken from the full list, so the types of hidden columns count as available too.
      for (const auto& c : StreamNotifier<ColumnList>::liveValue(ref.watch(allColumnsProvider)))
        if (c.semanticType) types.insert(*c.semanticType);
      return types;
    });

const NotifierProvider<StreamNotifier<std::vector<db::TableTemplate>>> userTemplatesProvider(
    "userTemplatesProvider", [](Ref& ref) {
      auto db = ref.watch(databaseProvider);
      // Watching the user id starts a new subscription for the other user when it changes.
      std::string userId = ref.watch(currentUserIdProvider);
      return StreamNotifier<std::vector<db::TableTemplate>>::start([db, userId](auto onRows, auto onError) {
        return db->templateDao().watchTemplatesForUser(userId, onRows, onError);
      });
    });

// Callers must check mayWrite first, then use the returned templateId for their writes. When
// `changed` is set, column ids read before the call belong to the old template and need
// translating.
EnsureMutableTemplateResult ensureMutableTemplate(ProviderContainer& container,
                                                  std::function<void(const std::string&)> showSnackBar) {
  const auto& tplValue = container.read(currentTemplateProvider);
  if (!tplValue.value || !*tplValue.value) return {false, "", false};
  // Held by value, because `tplValue` refers to provider state that adopting a copy invalidates,
  // and the id is still needed there.
  const db::TableTemplate tpl = **tplValue.value;
  // A template that is not a system one is edited in place, so its own id is returned and no sheet
  // is needed.
  if (!tpl.isSystem) return {false, tpl.id};
  const auto& sheetValue = container.read(currentSheetProvider);
  // A system template is never edited in place, and without a sheet there is no copy to make.
  if (!sheetValue.value || !*sheetValue.value) return {false, tpl.id, false};
  const std::string sheetId = (*sheetValue.value)->id;

  auto db = container.read(databaseProvider);
  auto sync = container.read(syncServiceProvider);
  // The copy, its columns and the sheet are recorded by the copy itself, while signed in.
  db::MutableTemplateResult result = db->templateDao().ensureMutableTemplate(
      sheetId, tpl.id, container.read(currentUserIdProvider), sync && sync->isEnabled());
  // Judged by the id and not by wasCopied: the sheet may end up on another template without a new
  // copy being made. The grid state has to follow in both cases, but the message appears only for
  // a new copy.
  const bool changed = result.templateId != tpl.id;
  if (changed) {
    adoptTemplateCopy(container, sheetId, tpl.id, result.templateId);
    if (result.wasCopied && showSnackBar) showSnackBar("Created custom copy of template");
  }
  return {changed, result.templateId, true};
}

void adoptTemplateCopy(ProviderContainer& container, const std::string& sheetId, const std::string& fromTemplateId,
                       const std::string& toTemplateId) {
  // Must come before the switch: once the copy is selected the grid shows its column ids, and the
  // sort, filters and widths should already be stored under them.
  carryGridStateToCopy(container, *container.read(databaseProvider), sheetId, fromTemplateId, toTemplateId);
  ProviderContainer::Batch batch;
  // From here currentTemplateProvider takes its selected-template branch and reads the copy.
  container.notifier(selectedTemplateIdProvider).set(toTemplateId);
  container.invalidate(currentTemplateProvider);
  // The sheet is read again because its templateId may have changed in the database along with the
  // copy.
  container.invalidate(currentSheetProvider);
}

}  // namespace vp::state
