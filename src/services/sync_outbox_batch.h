#pragma once
// Many rows of one table queued for sync at once: the entries of one write, stamped alike
// and written in one transaction, all or none.
#include <cstdint>
#include <string>
#include <vector>

namespace vp::db {
class AppDatabase;
}

namespace vp {

class SyncService;

// One "upsert" outbox entry per row of `recordIds`, in order, for `userId` (read by the
// caller while the session is at hand), each with its row's namespace. Touches only the
// database, so a worker may run it. Wakes the outbox listeners once unless silent; a
// failure throws and leaves no entry.
void enqueueRecordsInOneTransaction(db::AppDatabase& db, const std::string& userId, const std::string& table,
                                    const std::vector<std::string>& recordIds, int64_t createdAt,
                                    bool silent = false);

// While `sync` is enabled: the template and each of its live columns, under their
// namespaces, one stamp, in one transaction. A template without its columns reaches the
// other devices as a sheet that shows nothing. Wakes the outbox listeners after the
// commit unless silent. Answers whether anything was queued.
bool enqueueTemplateWithColumns(db::AppDatabase& db, SyncService* sync, const std::string& templateId,
                                bool silent = false);

}  // namespace vp
