#pragma once
// What the sync panel shows of the sync's health: the user's rows here and in the cloud,
// the outbox backlog, screenshots not yet uploaded, the sizes of the database file and the
// images folder, and the last sync. The value type and the work behind it that needs no
// state container: the local counts, the cloud reply, the sizes, the last-sync time.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "domain/utils/json.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

enum class StorageState { normal, warning, critical };
// "StorageState." followed by the value's name.
std::string toString(StorageState state);

inline constexpr int64_t kDefaultStorageLimitBytes = 1'073'741'824;
inline constexpr const char* kSyncHealthDbFileName = "vorn_plix.sqlite";

struct SyncHealthState {
  int64_t localTrades = 0;
  int64_t localBrokerTrades = 0;
  int64_t localTemplates = 0;
  int64_t localSetups = 0;
  int64_t localImages = 0;
  int64_t localStats = 0;
  int64_t localStudies = 0;
  std::optional<int64_t> cloudTrades;
  std::optional<int64_t> cloudTemplates;
  std::optional<int64_t> cloudSetups;
  std::optional<int64_t> cloudImages;
  std::optional<int64_t> cloudStats;
  std::optional<int64_t> cloudStudies;
  int64_t pendingCount = 0;
  std::optional<int64_t> lastSyncAt;  // Unix milliseconds
  int64_t dbSizeBytes = 0;
  int64_t mediaSizeBytes = 0;
  int64_t imagesNotUploaded = 0;
  int64_t storageLimitBytes = kDefaultStorageLimitBytes;
  bool mentorSyncBlocked = false;
  std::optional<int64_t> cloudTradesSharedWithMentor;
  std::optional<int64_t> cloudTradesFromBroker;
  // The last pull of this run: none before the first; false when it did not complete.
  std::optional<bool> lastPullCompleted;
  // The last pull held its cursor back (rows or tables failed): their changes come again.
  bool cursorHeld = false;
  // Cloud rows the last pull skipped because they could not be read.
  int64_t unreadableRows = 0;
  // Outbox entries of this run dropped because the server refused their rows for good.
  int64_t refusedEntries = 0;

  bool operator==(const SyncHealthState&) const = default;

  // Every field but the limit; an optional field takes an optional of its optional, so it
  // can be set to none as well as to a value.
  struct Changes {
    std::optional<int64_t> localTrades, localBrokerTrades, localTemplates, localSetups, localImages, localStats,
        localStudies;
    std::optional<std::optional<int64_t>> cloudTrades, cloudTemplates, cloudSetups, cloudImages, cloudStats,
        cloudStudies;
    std::optional<int64_t> pendingCount;
    std::optional<std::optional<int64_t>> lastSyncAt;
    std::optional<int64_t> dbSizeBytes, mediaSizeBytes, imagesNotUploaded;
    std::optional<bool> mentorSyncBlocked;
    std::optional<std::optional<int64_t>> cloudTradesSharedWithMentor, cloudTradesFromBroker;
    std::optional<std::optional<bool>> lastPullCompleted;
    std::optional<bool> cursorHeld;
    std::optional<int64_t> unreadableRows;
    std::optional<int64_t> refusedEntries;
  };
  SyncHealthState copyWith(const Changes& changes) const;

  std::string dbSizeFormatted() const { return _formatBytes(dbSizeBytes); }
  std::string mediaSizeFormatted() const { return _formatBytes(mediaSizeBytes); }
  std::string totalStorageFormatted() const { return _formatBytes(dbSizeBytes + mediaSizeBytes); }
  std::string storageLimitFormatted() const { return _formatBytes(storageLimitBytes); }
  // Database plus media against the limit, 0 to 100; 0 with no limit.
  double storageUsagePercent() const;
  // Critical from 90 %, warning from 70 %.
  StorageState storageState() const;
  // Local and cloud agree on trades, templates, setups, images, statistics rows, studies.
  bool countsAgree() const;
  // "1 row could not be read", "3 rows could not be read"; empty when none was skipped.
  std::string unreadableRowsText() const;
  // "1 edit was refused by the cloud", "2 edits were refused by the cloud"; empty when none.
  std::string refusedEntriesText() const;

  // "0 B", "2 KB", "5.1 MB", "1.0 GB".
  static std::string _formatBytes(int64_t bytes);
};

// The local side of a refresh, counted one after the other.
struct SyncHealthLocalCounts {
  int64_t trades = 0;
  int64_t brokerTrades = 0;
  int64_t templates = 0;  // not auto-generated
  int64_t setups = 0;
  int64_t images = 0;     // trade screenshots plus setup images
  int64_t stats = 0;
  int64_t studies = 0;
  int64_t pending = 0;
  int64_t imagesNotUploaded = 0;
  bool operator==(const SyncHealthLocalCounts&) const = default;
};
// Blocks; run it on a worker. Throws what the database throws. Counts whose tables were not
// written since the last call (same connection and user, outside a transaction) are kept.
// `pushNamespaces` (none: every one) limits the outbox count to what the mode pushes.
SyncHealthLocalCounts countLocalSyncHealth(db::AppDatabase& db, const std::string& userId,
                                           const std::optional<std::set<std::string>>& pushNamespaces = std::nullopt);

// The state with the cloud counts of a `sync_health_counts` reply. "trades", "templates",
// "images" and "stats" must be numbers (reals are truncated); "setups" and "studies" may be
// missing or null (0); the two mentor and broker counts may be missing (none). Throws
// std::runtime_error naming what is wrong; then nothing of the reply counts.
SyncHealthState withCloudCounts(const SyncHealthState& state, const Json& reply);

// The later of the two stored ISO-8601 times, or the one that parses, or none.
std::optional<int64_t> latestSyncTime(const std::optional<std::string>& lastPulledAt,
                                      const std::optional<std::string>& lastSyncedAt);

namespace sync_health {
// The database file's size (not its -wal and -shm companions), 0 when it is missing or on a
// failure, which is logged.
int64_t _getDbSize(const std::filesystem::path& dataDir);
// The sizes of all regular files under the images folder, 0 when it is missing or on a
// failure, which is logged. Walks the folder: call it on a worker.
int64_t _getMediaSize(const std::filesystem::path& imagesDir);
}  // namespace sync_health

}  // namespace vp
