/*
 * Purges deleted accounts from the database, then removes the object folders whose ids the
 * database reports missing. The folders are listed afresh on each run, so one left behind by a
 * failure is found again by a later run.
 */
#include "storage_purge.h"

#include "storage_objects.h"

#include <QLoggingCategory>
#include <QTimer>

#include <string>

namespace vp::cloud {

namespace {
Q_LOGGING_CATEGORY(lcPurge, "vp.cloud.purge")
}

PurgeOutcome purgeDeletedUsers(PgConnection& db, const QString& dataDir) {
  PurgeOutcome outcome;
  outcome.usersRemoved =
      std::stoll(std::string(db.exec("select auth.purge_deleted_users()").text(0, 0)));

  const storage::ObjectStore store(dataDir);
  const std::vector<std::string> folders = store.userFolders();
  if (folders.empty()) return outcome;
  // Builds a PostgreSQL array literal such as {id1,id2}; userFolders yields only hex digits and
  // dashes, so nothing needs quoting.
  std::string ids = "{";
  for (const std::string& id : folders) {
    if (ids.size() > 1) ids += ',';
    ids += id;
  }
  ids += '}';
  const PgResult missing = db.exec("select auth.missing_users($1::uuid[])::text", {ids});
  for (int row = 0; row < missing.rows(); ++row) {
    // Caught per folder, so one failure does not keep the others.
    try {
      store.removeUserFolder(missing.text(row, 0));
      ++outcome.foldersRemoved;
    } catch (const std::exception& e) {
      qCWarning(lcPurge, "%s", e.what());
    }
  }
  if (outcome.usersRemoved > 0 || outcome.foldersRemoved > 0) {
    qCInfo(lcPurge, "purged %lld deleted accounts and %d object folders",
           static_cast<long long>(outcome.usersRemoved), outcome.foldersRemoved);
  }
  return outcome;
}

void schedulePurges(const ServerConfig& config, WorkerPool& pool, QObject* parent) {
  // Holds config and pool by reference, so both must outlive the timer and the posted jobs.
  const auto run = [&config, &pool] {
    pool.post([&config](PgConnection& db) {
      try {
        purgeDeletedUsers(db, config.dataDir);
      } catch (const std::exception& e) {
        // Tried again within the hour.
        qCWarning(lcPurge, "purging deleted accounts failed: %s", e.what());
      }
    });
  };
  auto* timer = new QTimer(parent);
  timer->setInterval(std::chrono::hours(1));
  QObject::connect(timer, &QTimer::timeout, timer, run);
  timer->start();
  // The timer first fires after an hour, so the first purge is posted here.
  run();
}

}  // namespace vp::cloud
