/*
 * Gathers the figures behind the sync panel and turns them into levels and texts. Local counts go
 * through a memo shared by the whole process, so a refresh asks the DAOs only about tables written
 * since the last one. Cloud counts are read from a JSON reply and merged through `copyWith`, which
 * leaves the source state untouched. The sizes of the database file and the images folder feed the
 * storage percentage and its level. The memo's mutex and the connection's mutex are taken one
 * after the other, never nested, and neither is held here while the DAOs count.
 */
#include "services/sync_health.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/setups_dao.h"
#include "data/database/daos/stats_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trade_images_dao.h"
#include "data/database/daos/trades_dao.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"

namespace vp {

namespace fs = std::filesystem;

std::string toString(StorageState state) {
  switch (state) {
    case StorageState::normal: return "StorageState.normal";
    case StorageState::warning: return "StorageState.warning";
    case StorageState::critical: return "StorageState.critical";
  }
  // Reached only by a value outside the enumerators, which then reads as normal.
  return "StorageState.normal";
}

SyncHealthState SyncHealthState::copyWith(const Changes& c) const {
  SyncHealthState s = *this;
  // For an optional field `*change` is itself an optional: an outer value that holds none clears
  // the field, while an empty outer one leaves it as it was.
  const auto take = [](auto& field, const auto& change) {
    if (change) field = *change;
  };
  take(s.localTrades, c.localTrades);
  take(s.localBrokerTrades, c.localBrokerTrades);
  take(s.localTemplates, c.localTemplates);
  take(s.localSetups, c.localSetups);
  take(s.localImages, c.localImages);
  take(s.localStats, c.localStats);
  take(s.localStudies, c.localStudies);
  take(s.cloudTrades, c.cloudTrades);
  take(s.cloudTemplates, c.cloudTemplates);
  take(s.cloudSetups, c.cloudSetups);
  take(s.cloudImages, c.cloudImages);
  take(s.cloudStats, c.cloudStats);
  take(s.cloudStudies, c.cloudStudies);
  take(s.pendingCount, c.pendingCount);
  take(s.lastSyncAt, c.lastSyncAt);
  take(s.dbSizeBytes, c.dbSizeBytes);
  take(s.mediaSizeBytes, c.mediaSizeBytes);
  take(s.imagesNotUploaded, c.imagesNotUploaded);
  take(s.mentorSyncBlocked, c.mentorSyncBlocked);
  take(s.cloudTradesSharedWithMentor, c.cloudTradesSharedWithMentor);
  take(s.cloudTradesFromBroker, c.cloudTradesFromBroker);
  take(s.lastPullCompleted, c.lastPullCompleted);
  take(s.cursorHeld, c.cursorHeld);
  take(s.unreadableRows, c.unreadableRows);
  take(s.refusedEntries, c.refusedEntries);
  return s;
}

std::string SyncHealthState::unreadableRowsText() const {
  if (unreadableRows <= 0) return {};
  return std::to_string(unreadableRows) + (unreadableRows == 1 ? " row" : " rows") + " could not be read";
}

std::string SyncHealthState::refusedEntriesText() const {
  if (refusedEntries <= 0) return {};
  return std::to_string(refusedEntries) + (refusedEntries == 1 ? " edit was" : " edits were") +
         " refused by the cloud";
}

double SyncHealthState::storageUsagePercent() const {
  if (storageLimitBytes == 0) return 0;
  // Multiplied first, so that exactly 70 % or 90 % of the limit is not read as just below it.
  const double percent =
      static_cast<double>(dbSizeBytes + mediaSizeBytes) * 100.0 / static_cast<double>(storageLimitBytes);
  // A total over the limit reads as full: 2,147,483,648 bytes against the default limit give 200
  // before the clamp and 100 after it.
  return std::clamp(percent, 0.0, 100.0);
}

StorageState SyncHealthState::storageState() const {
  const double percent = storageUsagePercent();
  // The higher bound is tested first, because 95 would also pass the test for 70. Both bounds
  // belong to the higher level: exactly 90 is critical.
  if (percent >= 90) return StorageState::critical;
  if (percent >= 70) return StorageState::warning;
  return StorageState::normal;
}

bool SyncHealthState::countsAgree() const {
  // A cloud count that is none equals no number, not even 0, so this stays false until all six
  // cloud counts are known.
  return cloudTrades == localTrades && cloudTemplates == localTemplates && cloudSetups == localSetups &&
         cloudImages == localImages && cloudStats == localStats && cloudStudies == localStudies;
}

std::string SyncHealthState::_formatBytes(int64_t bytes) {
  // Halves round away from zero: 1,536 bytes is 2 KB.
  const auto fixed = [](double value, int decimals) {
    const double scale = decimals == 0 ? 1.0 : 10.0;
    // Rounding happens here and snprintf only prints the result: 5,400,000 bytes are about 5.15
    // MB, scaled to 51.5, rounded to 51 because the exact value is 51.498, and shown as "5.1 MB".
    const double rounded = std::round(value * scale) / scale;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, decimals == 0 ? "%.0f" : "%.1f", rounded);
    return std::string(buffer);
  };
  const double b = static_cast<double>(bytes);
  // The unit is chosen from the unrounded byte count: 1,048,575 bytes are still below the MB bound
  // and read "1024 KB".
  if (bytes < 1'024) return std::to_string(bytes) + " B";
  if (bytes < 1'048'576) return fixed(b / 1'024.0, 0) + " KB";
  if (bytes < 1'073'741'824) return fixed(b / 1'048'576.0, 1) + " MB";
  return fixed(b / 1'073'741'824.0, 1) + " GB";
}

namespace {

// The last local counts, with the connection's change sequence and data version they were
// taken at. A refresh recounts only what the tables written since then feed: the panel
// refreshes after every sync, push and pull, mostly with nothing or only the outbox changed.
struct SyncHealthCountMemo {
  bool valid = false;
  std::string userId;
  // Part of the key, as the outbox count depends on it; none (every namespace) and an empty set
  // are different keys.
  std::optional<std::set<std::string>> namespaces;
  uint64_t sequence = 0;
  int64_t dataVersion = 0;
  SyncHealthLocalCounts counts;
};

// Guards the memo below. It is a function-local static, so its first use is thread-safe from any
// worker.
std::mutex& syncHealthMemoMutex() {
  static std::mutex m;
  return m;
}

// Hold the mutex above for as long as the returned reference is used. There is one entry only: a
// count for another user or other namespaces replaces it.
SyncHealthCountMemo& syncHealthMemo() {
  static SyncHealthCountMemo memo;
  return memo;
}

}  // namespace

// Copies a matching memo, finds out under the connection's mutex which tables were written since,
// recounts those figures and stores the result as the new memo.
SyncHealthLocalCounts countLocalSyncHealth(db::AppDatabase& db, const std::string& userId,
                                           const std::optional<std::set<std::string>>& pushNamespaces) {
  db::Connection& conn = db.connection();
  std::optional<SyncHealthCountMemo> before;
  {
    std::lock_guard lock(syncHealthMemoMutex());
    if (syncHealthMemo().valid && syncHealthMemo().userId == userId && syncHealthMemo().namespaces == pushNamespaces)
      before = syncHealthMemo();
  }
  // Which counts the writes since the memo may have moved. The sequence is read before the
  // counts: a commit landing while they run shows up as a change at the next refresh.
  bool inTransaction = false;
  uint64_t sequence = 0;
  int64_t dataVersion = 0;
  // Everything is counted unless a usable memo proves a figure unchanged, so a first call or
  // another user gets a full count.
  bool trades = true, templates = true, setups = true, images = true, stats = true, studies = true, pending = true;
  {
    std::lock_guard lock(conn.mutex());
    // Inside an open transaction the rows read may yet be rolled back: count everything and
    // keep nothing.
    inTransaction = conn.inTransaction();
    sequence = conn.changeSequence();
    // Moves when another connection (another process too) commits to the file.
    dataVersion = conn.queryInt("PRAGMA data_version").value_or(-1);
    // A moved data version does not tell which tables the other connection wrote, so then all the
    // flags stay true.
    if (before && !inTransaction && before->dataVersion == dataVersion) {
      const auto written = [&](const char* table) {
        // No answer about the changed rows counts as written; only a present and empty list lets
        // the old figure stand.
        const auto rows = conn.rowsChangedSince(table, before->sequence);
        return !rows || !rows->empty();
      };
      const bool tradesWritten = written("trades");
      const bool setupImagesWritten = written("setup_images");
      const bool tradeImagesWritten = written("trade_images");
      // One table can feed several figures: a write to "trades" recounts the trades and the stats,
      // a write to "setup_images" only the images, and a write to "sync_queue" only the backlog.
      trades = tradesWritten || written("sheets");
      templates = written("table_templates");
      setups = written("setups");
      images = tradeImagesWritten || setupImagesWritten;
      stats = tradesWritten || written("trade_stats_data");
      studies = written("research_studies");
      pending = written("sync_queue");
    }
  }
  // Figures that are not recounted keep the memo's value. Without a memo every flag is true, so
  // none of these zeros is left standing.
  SyncHealthLocalCounts c = before ? before->counts : SyncHealthLocalCounts{};
  if (trades) {
    c.trades = db.tradesDao().countTradesForUser(userId);
    c.brokerTrades = db.tradesDao().countBrokerTradesForUser(userId);
  }
  if (templates) c.templates = static_cast<int64_t>(db.templateDao().getTemplatesForUser(userId, false).size());
  if (setups) c.setups = db.setupsDao().countSetupsForUser(userId);
  if (images) {
    c.images = db.tradeImagesDao().countImagesForUser(userId) + db.setupsDao().countImagesForUser(userId);
    c.imagesNotUploaded = db.tradeImagesDao().countNotUploaded(userId) + db.setupsDao().countImagesNotUploaded(userId);
  }
  if (stats) c.stats = db.statsDao().countStatsForUser(userId);
  if (studies) c.studies = db.researchDao().countStudiesForUser(userId);
  if (pending) c.pending = db.syncQueueDao().getPendingCount(userId, pushNamespaces);
  // Stored with the sequence and data version read before the counting, not with newer ones, or a
  // write made meanwhile would be missed next time. If a DAO throws, this is not reached and the
  // earlier memo stays valid.
  if (!inTransaction) {
    std::lock_guard lock(syncHealthMemoMutex());
    syncHealthMemo() = SyncHealthCountMemo{true, userId, pushNamespaces, sequence, dataVersion, c};
  }
  return c;
}

namespace {

int64_t syncHealthRequiredCount(const Json& reply, const char* key) {
  const auto found = reply.find(key);
  if (found == reply.end()) throw std::runtime_error(std::string("missing \"") + key + "\"");
  // A null is found but is no number, so it fails here, unlike in the optional variant below. A
  // real is cut toward zero: 12.9 gives 12.
  if (!found->is_number()) throw std::runtime_error(std::string("\"") + key + "\" is not a number");
  return found->is_number_float() ? static_cast<int64_t>(std::trunc(found->get<double>())) : found->get<int64_t>();
}

// Missing or null: `absent`.
std::optional<int64_t> syncHealthOptionalCount(const Json& reply, const char* key, std::optional<int64_t> absent) {
  const auto found = reply.find(key);
  if (found == reply.end() || found->is_null()) return absent;
  if (!found->is_number()) throw std::runtime_error(std::string("\"") + key + "\" is not a number");
  return found->is_number_float() ? static_cast<int64_t>(std::trunc(found->get<double>())) : found->get<int64_t>();
}

}  // namespace

// Collects all counts in `c` before touching a state, so a bad key throws with nothing half merged
// and the caller keeps the state it passed in.
SyncHealthState withCloudCounts(const SyncHealthState& state, const Json& reply) {
  if (!reply.is_object()) throw std::runtime_error("the reply is not a JSON object");
  SyncHealthState::Changes c;
  c.cloudTrades = std::optional<int64_t>(syncHealthRequiredCount(reply, "trades"));
  c.cloudTemplates = std::optional<int64_t>(syncHealthRequiredCount(reply, "templates"));
  c.cloudImages = std::optional<int64_t>(syncHealthRequiredCount(reply, "images"));
  c.cloudStats = std::optional<int64_t>(syncHealthRequiredCount(reply, "stats"));
  c.cloudSetups = syncHealthOptionalCount(reply, "setups", 0);
  c.cloudStudies = syncHealthOptionalCount(reply, "studies", 0);
  // A missing key gives an inner none inside a set outer optional, so `copyWith` clears a count
  // from an earlier reply instead of keeping it.
  c.cloudTradesSharedWithMentor = syncHealthOptionalCount(reply, "trades_shared_with_mentor", std::nullopt);
  c.cloudTradesFromBroker = syncHealthOptionalCount(reply, "trades_from_broker", std::nullopt);
  return state.copyWith(c);
}

std::optional<int64_t> latestSyncTime(const std::optional<std::string>& lastPulledAt,
                                      const std::optional<std::string>& lastSyncedAt) {
  const auto parse = [](const std::optional<std::string>& text) -> std::optional<int64_t> {
    // An empty text means the same as no stored time and is not handed to the parser.
    if (!text || text->empty()) return std::nullopt;
    return parseIso8601Ms(*text);
  };
  const std::optional<int64_t> pulled = parse(lastPulledAt);
  const std::optional<int64_t> synced = parse(lastSyncedAt);
  if (pulled && synced) return std::max(*pulled, *synced);
  // At most one time is left here: pulled none and synced 1000 give 1000, and none for both gives
  // none.
  return pulled ? pulled : synced;
}

namespace sync_health {

int64_t _getDbSize(const fs::path& dataDir) {
  try {
    const fs::path file = dataDir / kSyncHealthDbFileName;
    std::error_code ec;
    // A missing file is an ordinary case and gives 0 without a log line. `file_size` below is the
    // throwing overload, so a file that vanishes between the two calls ends in the catch.
    if (!fs::exists(file, ec)) return 0;
    return static_cast<int64_t>(fs::file_size(file));
  } catch (const std::exception& e) {
    debugLogLine(std::string("SyncHealthNotifier._getDbSize error: ") + e.what());
    return 0;
  }
}

int64_t _getMediaSize(const fs::path& imagesDir) {
  try {
    std::error_code ec;
    if (!fs::is_directory(imagesDir, ec)) return 0;
    int64_t total = 0;
    // Links are not followed: a link to a folder elsewhere is not this folder's media.
    for (auto it = fs::recursive_directory_iterator(imagesDir, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
      // The entry's own type comes with the folder listing: no extra call per file.
      std::error_code typeError;
      // The link test has to come first, because `is_regular_file` follows links: a link to a 5 MB
      // picture would otherwise add 5 MB.
      if (it->is_symlink(typeError) || !it->is_regular_file(typeError) || typeError) continue;
      std::error_code sizeError;
      const auto size = it->file_size(sizeError);
      // A file whose size cannot be read is left out and the rest still counts. An error while the
      // walk itself advances throws instead, which drops the partial total and gives 0.
      if (!sizeError) total += static_cast<int64_t>(size);
    }
    return total;
  } catch (const std::exception& e) {
    debugLogLine(std::string("SyncHealthNotifier._getMediaSize error: ") + e.what());
    return 0;
  }
}

}  // namespace sync_health

}  // namespace vp
