/*
 * Shares setups one at a time through a chain of callbacks, and withdraws single shares. Each
 * round of the chain writes the local share row, pushes the setup and image rows one by one, sends
 * the backend share row, and only then starts the next setup. A run object held by shared pointer
 * carries the inputs and the latest backend failure from callback to callback. Withdrawal is a
 * single local delete followed by a single backend delete.
 */
#include "services/mentor_setup_sharing.h"

#include <ctime>
#include <stdexcept>

#include "data/database/app_database.h"
#include "data/database/daos/mentoring_dao.h"
#include "data/database/daos/setups_dao.h"
#include "data/database/tables/shared_setups.h"
#include "domain/utils/iso_instant.h"
#include "domain/utils/log.h"
#include "domain/utils/ulid.h"
#include "services/cloud/cloud_client.h"
#include "services/cloud/rest_query.h"
#include "services/sync_service.h"

namespace vp {
namespace {

// Status 0 yields the bare message. Otherwise the code appears only if there is one: status 404
// with message "missing" gives "HTTP 404: missing", and with code "x" it gives "HTTP 404 x:
// missing".
std::string setupShareErrorText(const backend::CloudError& e) {
  if (e.status == 0) return e.message;
  return "HTTP " + std::to_string(e.status) + (e.code.empty() ? "" : " " + e.code) + ": " + e.message;
}

// The rows pushed before the share row: the setup, then its live images in order.
std::vector<std::pair<std::string, std::string>> setupShareRows(db::AppDatabase& db, const std::string& setupId) {
  std::vector<std::pair<std::string, std::string>> rows{{"setups", setupId}};
  for (const auto& image : db.setupsDao().getImagesForSetup(setupId)) rows.emplace_back("setup_images", image.id);
  return rows;
}

// One after the other; the results are logged by the sync engine itself.
void pushSetupShareRows(std::shared_ptr<SyncService> sync, std::vector<std::pair<std::string, std::string>> rows,
                        size_t index, std::function<void()> done) {
  // Without a sync service this goes straight to `done`, so the share row is still sent.
  if (!sync || index >= rows.size()) return done();
  // The pair is copied out because the next call moves `rows` into its callback while also passing
  // these two strings.
  const auto [table, id] = rows[index];
  // The success flag is ignored: a failed push stops neither the remaining rows nor the share row.
  // The lambda is mutable so that its captures can be moved on to the next step.
  sync->pushOne(table, id, [sync, rows = std::move(rows), index, done = std::move(done)](bool) mutable {
    pushSetupShareRows(std::move(sync), std::move(rows), index + 1, std::move(done));
  });
}

// Kept alive by the pending callbacks. It holds the database and sync service strongly but the
// client only weakly, so a long run does not prolong the client's life.
struct ShareSetupsRun {
  SetupSharingDeps deps;
  std::string relationshipId;
  std::vector<std::string> setupIds;
  std::function<void(std::exception_ptr)> done;
  std::exception_ptr lastBackendError;
};

void shareNextSetup(std::shared_ptr<ShareSetupsRun> run, size_t index) {
  // An empty list ends here at once, with a null error.
  if (index >= run->setupIds.size()) {
    if (run->done) run->done(run->lastBackendError);
    return;
  }
  const std::string& setupId = run->setupIds[index];
  db::SharedSetup share;
  std::vector<std::pair<std::string, std::string>> rows;
  // Covers local work only. If the second of three setups fails here, the first stays shared, the
  // third is never tried, and this exception reaches `done` in place of any earlier backend error.
  try {
    share.id = newUlid();
    share.connectionId = run->relationshipId;
    share.setupId = setupId;
    share.createdAt = static_cast<int64_t>(std::time(nullptr));
    db::sharedSetupsTable().upsert(run->deps.db->connection(), db::sharedSetupsTable().toCompanion(share));
    rows = setupShareRows(*run->deps.db, setupId);
  } catch (...) {
    if (run->done) run->done(std::current_exception());
    return;
  }
  // The share is captured by value since this frame may be gone when the pushes end. The client is
  // locked only then, so one that vanished meanwhile counts as a failed write for this setup.
  pushSetupShareRows(run->deps.sync, std::move(rows), 0, [run, share, index] {
    auto client = run->deps.client.lock();
    auto next = [run, index](std::optional<std::string> error) {
      if (error) {
        debugLogLine("MentorService.shareSetups push error: " + *error);
        run->lastBackendError = std::make_exception_ptr(std::runtime_error(*error));
      }
      shareNextSetup(run, index + 1);
    };
    if (!client) return next(std::string("no backend client"));
    backend::ojson row{{"id", share.id},
                       {"connection_id", share.connectionId},
                       {"setup_id", share.setupId},
                       {"created_at", isoUtcSeconds(share.createdAt)}};
    client->insert(
        backend::RestQuery("shared_setups").onConflict("id"), row,
        [next](const backend::CloudReply& reply) {
          if (reply.ok()) return next(std::nullopt);
          next(setupShareErrorText(*reply.error));
        },
        true);
  });
}

}  // namespace

void shareSetupsWith(const SetupSharingDeps& deps, const std::string& relationshipId,
                     const std::vector<std::string>& setupIds, std::function<void(std::exception_ptr)> done) {
  // Thrown straight to the caller; `done` is not called in this case.
  if (!deps.db) throw std::logic_error("setup sharing needs the database");
  auto run = std::make_shared<ShareSetupsRun>();
  run->deps = deps;
  run->relationshipId = relationshipId;
  run->setupIds = setupIds;
  run->done = std::move(done);
  shareNextSetup(std::move(run), 0);
}

void removeSharedSetupWith(const SetupSharingDeps& deps, const std::string& shareId, std::function<void()> done) {
  if (!deps.db) throw std::logic_error("setup sharing needs the database");
  deps.db->mentoringDao().deleteSharedSetup(shareId);
  // The error goes to the log only, so `done` cannot tell a failed backend delete from a
  // successful one. With no client it runs before the function returns.
  auto finish = [done = std::move(done)](std::optional<std::string> error) {
    if (error) debugLogLine("MentorService.removeSharedSetup push error: " + *error);
    if (done) done();
  };
  auto client = deps.client.lock();
  if (!client) return finish(std::string("no backend client"));
  client->remove(backend::RestQuery("shared_setups").eq("id", shareId), [finish](const backend::CloudReply& reply) {
    if (reply.ok()) return finish(std::nullopt);
    finish(setupShareErrorText(*reply.error));
  });
}

}  // namespace vp
