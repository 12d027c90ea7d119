#pragma once
// The sort of a study's table, kept in the preferences store under
// "sort_column_id_study_" and "sort_ascending_study_" followed by the study id.
#include <memory>
#include <optional>
#include <string>

#include "state/container/provider_container.h"
#include "state/providers/trades_table_sort.h"

namespace vp {
class PreferencesStore;
}

namespace vp::research {

class ResearchSortStateNotifier : public state::AsyncNotifier<std::optional<state::SortState>> {
 public:
  ResearchSortStateNotifier(std::shared_ptr<PreferencesStore> prefs, std::string studyId);
  // Writes both keys (none removes both), then shows the value; nothing for the empty id.
  void setSort(std::optional<state::SortState> sort);

  static std::string columnKey(const std::string& studyId) { return "sort_column_id_study_" + studyId; }
  static std::string ascendingKey(const std::string& studyId) { return "sort_ascending_study_" + studyId; }

 private:
  std::shared_ptr<PreferencesStore> _prefs;
  std::string _studyId;
};

extern const state::NotifierFamily<ResearchSortStateNotifier, std::string> researchSortStateProvider;

}  // namespace vp::research
