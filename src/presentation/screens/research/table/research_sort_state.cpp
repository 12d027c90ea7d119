/*
 * Reads a study's stored sort when its notifier is made and writes each change back, so a notifier
 * made later for the same id starts from that sort.
 */
#include "presentation/screens/research/table/research_sort_state.h"

#include "data/preferences/preferences_store.h"
#include "state/providers/preferences_provider.h"

namespace vp::research {

// The store is in memory, so the stored sort is known at once.
ResearchSortStateNotifier::ResearchSortStateNotifier(std::shared_ptr<PreferencesStore> prefs, std::string studyId)
    : _prefs(std::move(prefs)), _studyId(std::move(studyId)) {
  if (_studyId.empty() || !_prefs) {
    setData(std::nullopt);
    return;
  }
  // The column key alone decides whether a sort exists; a direction stored without a column is
  // ignored.
  auto column = _prefs->getString(columnKey(_studyId));
  if (!column) {
    setData(std::nullopt);
    return;
  }
  // A column stored without a direction counts as ascending.
  setData(state::SortState{*column, _prefs->getBool(ascendingKey(_studyId)).value_or(true)});
}

void ResearchSortStateNotifier::setSort(std::optional<state::SortState> sort) {
  if (_studyId.empty()) return;
  if (_prefs) {
    if (sort) {
      _prefs->setString(columnKey(_studyId), sort->columnId);
      _prefs->setBool(ascendingKey(_studyId), sort->ascending);
    } else {
      // Both keys go together, so no old direction is left to attach itself to a column stored
      // later.
      _prefs->remove(columnKey(_studyId));
      _prefs->remove(ascendingKey(_studyId));
    }
  }
  setData(std::move(sort));
}

const state::NotifierFamily<ResearchSortStateNotifier, std::string> researchSortStateProvider(
    "researchSortStateProvider", [](state::Ref& ref, const std::string& studyId) {
      return std::make_shared<ResearchSortStateNotifier>(ref.watch(state::preferencesStoreProvider), studyId);
    });

}  // namespace vp::research
