#include "state/providers/trades_table_sort.h"

#include "data/preferences/preferences_store.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {

namespace {

std::string columnKey(const std::string& sheetId) { return "sort_column_id_" + sheetId; }
std::string ascendingKey(const std::string& sheetId) { return "sort_ascending_" + sheetId; }

}  // namespace

// The store is in memory, so the stored sort is published at once.
SortStateNotifier::SortStateNotifier(std::shared_ptr<PreferencesStore> prefs, std::string sheetId)
    : _prefs(std::move(prefs)), _sheetId(std::move(sheetId)) {
  if (_sheetId.empty() || !_prefs) {
    setData(std::nullopt);
    return;
  }
  // A value of another type reads as absent: a non-text column id is no sort, a non-bool
  // direction is ascending.
  auto columnId = _prefs->getString(columnKey(_sheetId));
  if (!columnId) {
    setData(std::nullopt);
    return;
  }
  setData(SortState{*columnId, _prefs->getBool(ascendingKey(_sheetId)).value_or(true)});
}

void SortStateNotifier::setSort(std::optional<SortState> sort) {
  if (_sheetId.empty()) return;
  if (_prefs) {
    if (sort) {
      _prefs->setString(columnKey(_sheetId), sort->columnId);
      _prefs->setBool(ascendingKey(_sheetId), sort->ascending);
    } else {
      _prefs->remove(columnKey(_sheetId));
      _prefs->remove(ascendingKey(_sheetId));
    }
  }
  setData(std::move(sort));
}

const NotifierFamily<SortStateNotifier, std::string> sortStateProvider(
    "sortStateProvider", [](Ref& ref, const std::string& sheetId) {
      return std::make_shared<SortStateNotifier>(ref.watch(preferencesStoreProvider), sheetId);
    });

}  // namespace vp::state
