/*
 * Feeds the research screens in two ways. Studies, groups and entries are streams that push new
 * lists after database writes, while a single study and its columns are read once and stay as they
 * are until `invalidateStudyReads` drops them. Statistics sit between the two: they are a one-time
 * read, run again when the study's entry stream changes. The selections are held in plain
 * in-memory notifiers, and the frozen column count is kept in preferences under a key for each
 * study.
 */
#include "state/providers/research_provider.h"

#include <algorithm>
#include <exception>

#include "data/database/app_database.h"
#include "data/database/daos/template_dao.h"
#include "data/preferences/preferences_store.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {

namespace {

// Part of the stored key, so study "abc" uses "frozen_col_study_abc". Changing the prefix would
// orphan the counts already stored.
constexpr const char* kFrozenKeyPrefix = "frozen_col_study_";

// Clamps while still 64 bits wide, so a huge stored number can't wrap when narrowed to int: -1
// gives 0 and 5 gives 2.
int clampFrozen(int64_t count) {
  return static_cast<int>(std::clamp<int64_t>(count, 0, ResearchFrozenColumnNotifier::kMaxCount));
}

// Runs `read` before returning, which is why callers may capture locals by reference. A
// std::exception becomes a failure value carrying its text; anything else thrown passes through.
template <class T, class F>
AsyncValue<T> readOnce(F&& read) {
  try {
    return AsyncValue<T>::data(read());
  } catch (const std::exception& e) {
    return AsyncValue<T>::failure(e.what());
  }
}

// A study's entries, read on the thread that wrote them and moved, not copied, onto the
// container's thread: a list of thousands costs the UI thread no copy.
class ResearchEntriesStream : public StreamNotifier<ResearchEntryList> {
 public:
  static std::shared_ptr<StreamNotifier<ResearchEntryList>> start(const std::shared_ptr<db::ResearchDao>& dao,
                                                                   const std::string& studyId) {
    auto n = std::make_shared<ResearchEntriesStream>();
    // The callbacks hold the notifier weakly, so a late delivery neither keeps a dropped notifier
    // alive nor touches it; its rows are discarded.
    std::weak_ptr<ResearchEntriesStream> weak = n;
    const void* owner = n->ownerThread();
    auto onRows = [weak, owner](const ResearchEntryList& rows) {
      // Already on the container's thread, so the rows are pushed at once, without a hop.
      if (detail::currentThreadToken() == owner) {
        if (auto self = weak.lock()) self->push(rows);
        return;
      }
      // `rows` is only borrowed for this call, so one copy is made here, off the container's
      // thread. Holding it by pointer means that copying the task doesn't copy the list.
      auto moving = std::make_shared<ResearchEntryList>(rows);
      detail::runOnThreadOf(owner, [weak, moving] {
        if (auto self = weak.lock()) self->push(std::move(*moving));
      });
    };
    // The exception is turned into text on the reporting thread, and only that string travels to
    // the container's thread.
    auto onError = [weak, owner](std::exception_ptr e) {
      std::string text = detail::exceptionText(e);
      detail::runOnThreadOf(owner, [weak, text] {
        if (auto self = weak.lock()) self->setError(text);
      });
    };
    n->setWatch(dao->watchEntries(studyId, std::move(onRows), std::move(onError)));
    return n;
  }
};

}  // namespace

const Provider<std::shared_ptr<db::ResearchDao>> researchDaoProvider("researchDaoProvider", [](Ref& ref) {
  auto db = ref.watch(databaseProvider);
  // Shares ownership with `db` while pointing at the DAO: the last holder to let go releases the
  // database and never deletes the DAO by itself.
  return std::shared_ptr<db::ResearchDao>(db, &db->researchDao());
});

const NotifierProvider<StreamNotifier<ResearchStudyList>> researchStudiesProvider(
    "researchStudiesProvider", [](Ref& ref) {
      // Both inputs are watched, so a new database or another user replaces the stream instead of
      // leaving the former user's studies on show.
      auto dao = ref.watch(researchDaoProvider);
      const std::string userId = ref.watch(currentUserIdProvider);
      return StreamNotifier<ResearchStudyList>::start(
          [dao, userId](auto onRows, auto onError) { return dao->watchStudies(userId, onRows, onError); });
    });

const NotifierProvider<StreamNotifier<ResearchGroupList>> researchGroupsProvider(
    "researchGroupsProvider", [](Ref& ref) {
      auto dao = ref.watch(researchDaoProvider);
      const std::string userId = ref.watch(currentUserIdProvider);
      return StreamNotifier<ResearchGroupList>::start(
          [dao, userId](auto onRows, auto onError) { return dao->watchGroups(userId, onRows, onError); });
    });

const Family<AsyncValue<std::optional<db::ResearchStudy>>, std::string> researchStudyProvider(
    "researchStudyProvider", [](Ref& ref, const std::string& studyId) {
      auto dao = ref.watch(researchDaoProvider);
      return readOnce<std::optional<db::ResearchStudy>>([&] { return dao->getStudy(studyId); });
    });

const Family<AsyncValue<ResearchColumnList>, std::string> researchColumnsProvider(
    "researchColumnsProvider", [](Ref& ref, const std::string& studyId) {
      auto db = ref.watch(databaseProvider);
      return readOnce<ResearchColumnList>([&] {
        const auto study = db->researchDao().getStudy(studyId);
        // A missing study is an empty list, not a failure.
        if (!study) return ResearchColumnList{};
        return db->templateDao().getColumnsForTemplate(study->templateId);
      });
    });

const NotifierFamily<StreamNotifier<ResearchEntryList>, std::string> researchEntriesProvider(
    "researchEntriesProvider", [](Ref& ref, const std::string& studyId) {
      return ResearchEntriesStream::start(ref.watch(researchDaoProvider), studyId);
    });

// The entry watch re-reads on every write to the entries table, but its value only changes
// (and so wakes this) when the study's own list differs.
const Family<AsyncValue<db::StudyStatistics>, std::string> researchStudyStatsProvider(
    "researchStudyStatsProvider", [](Ref& ref, const std::string& studyId) {
      const auto& entries = ref.watch(researchEntriesProvider(studyId));
      // Loading and failure are passed on only while no entry list is held. With an earlier list
      // present, the counts are still read. The list itself serves only as the trigger, since the
      // numbers come from the DAO.
      if (entries.isLoading() && !entries.hasValue()) return AsyncValue<db::StudyStatistics>::loading();
      if (entries.hasError() && !entries.hasValue()) return AsyncValue<db::StudyStatistics>::failure(entries.error);
      auto dao = ref.watch(researchDaoProvider);
      return readOnce<db::StudyStatistics>([&] { return dao->getStudyStatistics(studyId); });
    });

const NotifierProvider<ValueNotifier<std::optional<std::string>>> selectedResearchStudyIdProvider(
    "selectedResearchStudyIdProvider",
    [](Ref&) { return std::make_shared<ValueNotifier<std::optional<std::string>>>(std::nullopt); });

const NotifierProvider<ValueNotifier<std::optional<std::string>>> researchSelectedEntryProvider(
    "researchSelectedEntryProvider",
    [](Ref&) { return std::make_shared<ValueNotifier<std::optional<std::string>>>(std::nullopt); });

ResearchFrozenColumnNotifier::ResearchFrozenColumnNotifier(std::shared_ptr<PreferencesStore> prefs,
                                                           const std::string& studyId)
    : Notifier(0), _prefs(std::move(prefs)), _key(kFrozenKeyPrefix + studyId) {
  // Called from the body because it needs both `_prefs` and `_key` to be set.
  _load();
}

void ResearchFrozenColumnNotifier::_load() {
  if (!_prefs) return;
  // Clamped on reading too, so a stored 7 shows as 2. With nothing stored the count stays 0.
  if (auto stored = _prefs->getInt(_key)) setState(clampFrozen(*stored));
}

void ResearchFrozenColumnNotifier::setCount(int count) {
  const int clamped = clampFrozen(count);
  setState(clamped);
  // Without a preferences store the new count still applies, but lasts only as long as this
  // notifier.
  if (_prefs) _prefs->setInt(_key, clamped);
}

const NotifierFamily<ResearchFrozenColumnNotifier, std::string> frozenColumnProviderResearch(
    "frozenColumnProviderResearch", [](Ref& ref, const std::string& studyId) {
      return std::make_shared<ResearchFrozenColumnNotifier>(ref.watch(preferencesStoreProvider), studyId);
    });

// Entries and statistics need no call here, as they follow the entry stream.
void invalidateStudyReads(ProviderContainer& container, const std::string& studyId) {
  container.invalidate(researchStudyProvider(studyId));
  container.invalidate(researchColumnsProvider(studyId));
}

}  // namespace vp::state
