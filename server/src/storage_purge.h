#pragma once
// Accounts past their recovery window go for good: auth.purge_deleted_users() removes them
// with their rows, then the objects of every user folder whose account is gone are removed
// (also those a crash between the two steps left behind).
#include "pg_connection.h"
#include "server_config.h"
#include "worker_pool.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace vp::cloud {

struct PurgeOutcome {
  int64_t usersRemoved = 0;
  int foldersRemoved = 0;
};

// Runs on a worker's connection (the login role). Throws PgException when the database fails.
PurgeOutcome purgeDeletedUsers(PgConnection& db, const QString& dataDir);

// Runs the purge on the pool now and every hour, from a timer owned by parent (on the
// thread whose events it runs). config and pool outlive parent.
void schedulePurges(const ServerConfig& config, WorkerPool& pool, QObject* parent);

}  // namespace vp::cloud
