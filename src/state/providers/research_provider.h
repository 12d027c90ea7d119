#pragma once
// The shared state of the research screens: studies, groups, a study's entries, columns and
// answer counts, the selections, and a study table's frozen column count. Lists and entries
// follow the database; a single study and a study's columns are one-shot reads, which every
// writer of a study row or its template columns invalidates for that study.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/daos/research_dao.h"
#include "data/database/tables/template_columns.h"
#include "state/container/provider_container.h"
#include "state/providers/stream_notifier.h"

namespace vp {
class PreferencesStore;
}

namespace vp::state {

using ResearchStudyList = std::vector<db::ResearchStudy>;
using ResearchGroupList = std::vector<db::ResearchGroup>;
using ResearchEntryList = std::vector<db::ResearchEntry>;
using ResearchColumnList = std::vector<db::TemplateColumn>;

// The open database's DAO; the pointer keeps the database alive.
extern const Provider<std::shared_ptr<db::ResearchDao>> researchDaoProvider;
// The current user's live studies, most recently updated first.
extern const NotifierProvider<StreamNotifier<ResearchStudyList>> researchStudiesProvider;
// The current user's live groups in sort order.
extern const NotifierProvider<StreamNotifier<ResearchGroupList>> researchGroupsProvider;
// One read of the study (soft-deleted too); none when no row exists.
extern const Family<AsyncValue<std::optional<db::ResearchStudy>>, std::string> researchStudyProvider;
// One read of the live columns of the study's template in sort order; empty without a study.
extern const Family<AsyncValue<ResearchColumnList>, std::string> researchColumnsProvider;
// The study's live entries in display order.
extern const NotifierFamily<StreamNotifier<ResearchEntryList>, std::string> researchEntriesProvider;
// The study's answer counts, counted again whenever that study's entry list changes; a
// write to another study's entries leaves them alone.
extern const Family<AsyncValue<db::StudyStatistics>, std::string> researchStudyStatsProvider;
// Set by the research screen just before it opens a study.
extern const NotifierProvider<ValueNotifier<std::optional<std::string>>> selectedResearchStudyIdProvider;
// The entry selected in the study detail screen.
extern const NotifierProvider<ValueNotifier<std::optional<std::string>>> researchSelectedEntryProvider;

// How many leading meta columns of a study's table stay in place: 0..2, 0 until the
// stored count is read. Stored under "frozen_col_study_" and the study id.
class ResearchFrozenColumnNotifier : public Notifier<int> {
 public:
  static constexpr int kMaxCount = 2;
  ResearchFrozenColumnNotifier(std::shared_ptr<PreferencesStore> prefs, const std::string& studyId);
  // Clamps into 0..2, shows it at once, then stores it.
  void setCount(int count);
  const std::string& key() const { return _key; }

 private:
  void _load();
  std::shared_ptr<PreferencesStore> _prefs;
  std::string _key;
};
extern const NotifierFamily<ResearchFrozenColumnNotifier, std::string> frozenColumnProviderResearch;

// Drops the one-shot reads of a study, for writers of its row or its columns.
void invalidateStudyReads(ProviderContainer& container, const std::string& studyId);

}  // namespace vp::state
