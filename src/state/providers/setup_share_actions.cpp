/*
 * Runs the sharing and the withdrawal of a setup as chains of callbacks, so neither blocks its
 * caller while a service works. Sharing goes from image upload to outbox to batch pushes to the
 * mentor service, and each step starts from the callback of the one before. This order puts the
 * images and rows on their way before the share that refers to them is written. Withdrawal first
 * collects the share ids from the live lists, then removes them one at a time. An error that a
 * step reports ends its chain and goes to `done`.
 */
#include "state/providers/setup_share_actions.h"

#include <memory>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/daos/setups_dao.h"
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

constexpr int kSetupSharePushRounds = 20;

// Each push starts the next from its own callback, with `round` counting them. Rounds 0 to 19
// push; a call with round 20 goes straight to `done`, so the chain ends even if each push still
// took something. `done` carries no error, so sharing goes ahead whichever way the pushes ended.
void pushSetupShareBatches(std::shared_ptr<SyncService> sync, int round, std::function<void()> done) {
  if (round >= kSetupSharePushRounds) return done();
  sync->push([sync, round, done = std::move(done)](bool took) mutable {
    if (!took) return done();
    pushSetupShareBatches(std::move(sync), round + 1, std::move(done));
  });
}

// `index` is both the next id to remove and the number already removed. With three ids and a
// failure on the second, `done` gets 1 and the error, and the third is not tried. An empty list
// reports 0 at once.
void removeSetupSharesInTurn(MentorService& mentor, std::shared_ptr<std::vector<std::string>> ids, size_t index,
                             std::function<void(int, std::exception_ptr)> done) {
  if (index >= ids->size()) {
    if (done) done(static_cast<int>(ids->size()), nullptr);
    return;
  }
  try {
    // `done` is copied into the callback, not moved, because the catch below still needs it if the
    // call throws.
    mentor.removeSharedSetup((*ids)[index], [&mentor, ids, index, done](std::exception_ptr error) mutable {
      // The local row is gone; a backend failure reaches the caller's snack bar.
      if (error) {
        if (done) done(static_cast<int>(index), error);
        return;
      }
      removeSetupSharesInTurn(mentor, std::move(ids), index + 1, std::move(done));
    });
  } catch (...) {
    if (done) done(static_cast<int>(index), std::current_exception());
  }
}

}  // namespace

void shareSetupWithMentor(ProviderContainer& container, MentorService& mentor, const std::string& relationshipId,
                          const std::string& setupId, std::function<void(std::exception_ptr)> done) {
  const std::string userId = container.read(currentUserIdProvider);
  auto db = container.read(databaseProvider);
  auto sync = container.read(syncServiceProvider);
  auto images = container.read(imageSyncServiceProvider);

  auto share = [&mentor, relationshipId, setupId, done] {
    try {
      mentor.shareSetups(relationshipId, {setupId}, done);
    } catch (...) {
      done(std::current_exception());
    }
  };
  // The first argument is ignored; it is there to fit the upload's callback. Only the error
  // decides whether the chain goes on.
  auto queueAndPush = [db, sync, setupId, share, done](int, std::exception_ptr error) {
    if (error) return done(error);
    if (!sync || !sync->isEnabled()) return share();
    try {
      sync->enqueueRecord("setups", setupId);
      for (const auto& image : db->setupsDao().getImagesForSetup(setupId)) sync->enqueueRecord("setup_images", image.id);
    } catch (...) {
      return done(std::current_exception());
    }
    pushSetupShareBatches(sync, 0, share);
  };
  // Without an image service there is nothing to upload, so the chain starts at its second step.
  if (!images) return queueAndPush(0, nullptr);
  images->uploadSetupImages(userId, {setupId}, queueAndPush);
}

void disconnectSetupFromMentor(ProviderContainer& container, MentorService& mentor, const std::string& setupId,
                               std::function<void(int, std::exception_ptr)> done) {
  auto ids = std::make_shared<std::vector<std::string>>();
  const auto& mentors = StreamNotifier<MentorRelationshipList>::liveValue(container.read(menteeMentorsProvider));
  for (const auto& rel : mentors) {
    const auto& shares = StreamNotifier<SharedSetupList>::liveValue(container.read(sharedSetupsProvider(rel.id)));
    for (const auto& share : shares)
      if (share.setupId == setupId) ids->push_back(share.id);
  }
  removeSetupSharesInTurn(mentor, std::move(ids), 0, std::move(done));
}

}  // namespace vp::state
