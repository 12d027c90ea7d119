/*
 * Carries out the research screens' writes and the two mentor sharing flows. The group and study
 * writes share one shape: the sync service is looked up first, then the DAO write and its queue
 * entries run inside a single transaction, so a row is not changed without being queued while sync
 * is on. Sharing and disconnecting are chains of callbacks instead, where each step starts the
 * next and an error ends the chain through `done`.
 */
#include "state/providers/research_screen_actions.h"

#include <utility>

#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/template_dao.h"
#include "services/images/image_sync_service.h"
#include "services/mentor_service.h"
#include "services/sync_service.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/sync_provider.h"

namespace vp::state {
namespace {

// Bounds the push chain: rounds 0 to 19 each push once, and round 20 goes straight to `done`.
constexpr int kStudySharePushRounds = 20;

// Each push starts the next from its own callback, so batches never overlap. `done` runs once a
// push takes nothing or the cap is reached. The callback holds `sync` by shared pointer, which
// keeps the service alive between rounds.
void pushStudyShareBatches(std::shared_ptr<SyncService> sync, int round, std::function<void()> done) {
  if (round >= kStudySharePushRounds) return done();
  sync->push([sync, round, done = std::move(done)](bool took) mutable {
    if (!took) return done();
    pushStudyShareBatches(std::move(sync), round + 1, std::move(done));
  });
}

// Removes the share at `index`, then calls itself for the next one. `index` doubles as the tally:
// when the second of three fails, `done` gets 1 and the third is not tried. An empty list reports
// 0 and no error.
void removeStudySharesInTurn(MentorService& mentor, std::shared_ptr<std::vector<std::string>> ids, size_t index,
                             std::function<void(int, std::exception_ptr)> done) {
  if (index >= ids->size()) {
    if (done) done(static_cast<int>(ids->size()), nullptr);
    return;
  }
  try {
    // `ids` and `done` are copied into the callback, not moved: the first argument reads `ids` in
    // the same call, and the catch below still needs `done` if the call throws.
    mentor.removeSharedStudy((*ids)[index], [&mentor, ids, index, done](std::exception_ptr error) mutable {
      // The local row is gone; a backend failure reaches the caller's snack bar.
      if (error) {
        if (done) done(static_cast<int>(index), error);
        return;
      }
      removeStudySharesInTurn(mentor, std::move(ids), index + 1, std::move(done));
    });
  } catch (...) {
    if (done) done(static_cast<int>(index), std::current_exception());
  }
}

}  // namespace

std::shared_ptr<SyncService> enabledResearchSync(ProviderContainer& container) {
  auto sync = container.read(syncServiceProvider);
  // A service that is absent and one that is switched off both come back as null, so callers have
  // a single pointer to test.
  return sync && sync->isEnabled() ? sync : nullptr;
}

std::string createResearchGroup(ProviderContainer& container, const std::string& name,
                                const std::vector<std::string>& studyIds) {
  auto db = container.read(databaseProvider);
  const std::string userId = container.read(currentUserIdProvider);
  auto sync = enabledResearchSync(container);
  return db->transaction([&] {
    auto& dao = db->researchDao();
    const std::string groupId = dao.createGroup(name, userId);
    // A group may be created with no studies in it.
    if (!studyIds.empty()) dao.addStudiesToGroup(studyIds, groupId);
    if (sync) {
      sync->enqueueRecord("research_groups", groupId);
      for (const auto& id : studyIds) sync->enqueueRecord("research_studies", id);
    }
    return groupId;
  });
}

void renameResearchGroup(ProviderContainer& container, const std::string& groupId, const std::string& name) {
  auto db = container.read(databaseProvider);
  auto sync = enabledResearchSync(container);
  db->transaction([&] {
    db->researchDao().updateGroup(groupId, name);
    if (sync) sync->enqueueRecord("research_groups", groupId);
  });
}

void deleteResearchGroup(ProviderContainer& container, const std::string& groupId) {
  auto db = container.read(databaseProvider);
  auto sync = enabledResearchSync(container);
  db->transaction([&] {
    auto& dao = db->researchDao();
    // Read first: once ungrouped, the studies no longer name the group.
    const auto studies = dao.getStudiesInGroup(groupId);
    dao.deleteGroup(groupId);
    // Leaving the callback early is a normal return, so the deletion stands when sync is off.
    if (!sync) return;
    sync->enqueueRecord("research_groups", groupId);
    for (const auto& study : studies) sync->enqueueRecord("research_studies", study.id);
  });
}

void moveStudyToGroup(ProviderContainer& container, const std::string& studyId, const std::string& groupId) {
  auto db = container.read(databaseProvider);
  auto sync = enabledResearchSync(container);
  db->transaction([&] {
    db->researchDao().addStudiesToGroup({studyId}, groupId);
    if (sync) sync->enqueueRecord("research_studies", studyId);
  });
}

void removeStudyFromGroup(ProviderContainer& container, const std::string& studyId) {
  auto db = container.read(databaseProvider);
  auto sync = enabledResearchSync(container);
  db->transaction([&] {
    db->researchDao().removeStudyFromGroup(studyId);
    if (sync) sync->enqueueRecord("research_studies", studyId);
  });
}

void deleteResearchStudy(ProviderContainer& container, const std::string& studyId) {
  auto db = container.read(databaseProvider);
  auto sync = enabledResearchSync(container);
  db->transaction([&] {
    auto& dao = db->researchDao();
    // Read before the delete, which soft-deletes the entries as well; afterwards they would no
    // longer count as live and could not be found for the queue.
    const auto entryIds = dao.getEntryIdsForStudy(studyId);
    dao.deleteStudy(studyId);
    if (!sync) return;
    sync->enqueueRecord("research_studies", studyId);
    for (const auto& id : entryIds) sync->enqueueRecord("research_entries", id);
  });
}

// The steps run as upload, then `queueAndPush`, then the push rounds, then `share`. The lambdas
// copy what they need because this function may return before they run; only `mentor` is held by
// reference.
void shareStudyWithMentor(ProviderContainer& container, MentorService& mentor, const std::string& relationshipId,
                          const std::string& studyId, std::function<void(std::exception_ptr)> done) {
  const std::string userId = container.read(currentUserIdProvider);
  auto db = container.read(databaseProvider);
  auto sync = container.read(syncServiceProvider);
  auto images = container.read(imageSyncServiceProvider);

  // Turns a throw from the service into a call of `done`, so the caller has one place to look for
  // errors.
  auto share = [&mentor, relationshipId, studyId, done] {
    try {
      mentor.shareStudies(relationshipId, {studyId}, done);
    } catch (...) {
      done(std::current_exception());
    }
  };
  // An upload error stops the flow before anything is queued. Whether sync is enabled is asked
  // here, after the upload, so a change made meanwhile counts; with sync off the share goes ahead
  // without a push.
  auto queueAndPush = [db, sync, studyId, share, done](int, std::exception_ptr error) {
    if (error) return done(error);
    if (!sync || !sync->isEnabled()) return share();
    try {
      auto& dao = db->researchDao();
      // Rows are queued ahead of those that refer to them: the template before its columns, the
      // template and group before the study, the study before its entries. If the study has no
      // row, nothing is queued, yet the push and share still follow.
      if (const auto study = dao.getStudyRaw(studyId)) {
        sync->enqueueRecord("table_templates", study->templateId);
        for (const auto& column : db->templateDao().getColumnsForTemplate(study->templateId))
          sync->enqueueRecord("template_columns", column.id);
        if (study->groupId) sync->enqueueRecord("research_groups", *study->groupId);
        sync->enqueueRecord("research_studies", studyId);
        for (const auto& id : dao.getEntryIdsForStudy(studyId)) sync->enqueueRecord("research_entries", id);
      }
    } catch (...) {
      return done(std::current_exception());
    }
    pushStudyShareBatches(sync, 0, share);
  };
  // Without an image service the flow carries on as though the upload had finished without error.
  if (!images) return queueAndPush(0, nullptr);
  images->uploadStudyScreenshots(userId, {studyId}, queueAndPush);
}

void disconnectStudyFromMentor(ProviderContainer& container, MentorService& mentor, const std::string& studyId,
                               std::function<void(int, std::exception_ptr)> done) {
  // All matching ids are gathered before the first removal, because the lists walked here are the
  // providers' current values and a removal may change them.
  auto ids = std::make_shared<std::vector<std::string>>();
  const auto& mentors = StreamNotifier<MentorRelationshipList>::liveValue(container.read(menteeMentorsProvider));
  for (const auto& rel : mentors) {
    const auto& shares = StreamNotifier<SharedStudyList>::liveValue(container.read(sharedStudiesProvider(rel.id)));
    for (const auto& share : shares)
      if (share.studyId == studyId) ids->push_back(share.id);
  }
  removeStudySharesInTurn(mentor, std::move(ids), 0, std::move(done));
}

}  // namespace vp::state
