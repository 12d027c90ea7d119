#pragma once
// The merge of one pulled table into the local database: each table's rule, run on the
// database's thread inside the transaction the pull opens for that table.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "domain/utils/json.h"

namespace vp::db {
class AppDatabase;
class EnqueueSignal;
}

namespace vp {

class PreferencesStore;

class PullMerge {
 public:
  // `userId`: the signed-in user, whose queued edits and hidden items the rules look at.
  PullMerge(db::AppDatabase& db, std::string userId) : _db(db), _userId(std::move(userId)) {}

  // Parents before children.
  static const std::vector<std::string>& mergeOrder();

  // Applies the rows (none: nothing; not a list: no rows) and gives the number of rows that
  // failed, each logged as a "Merge skip" line. An element that is not a map throws: the
  // whole table fails. An unknown table does nothing.
  // `from` and `to` limit it to those elements of the list (a slice of a large table).
  int mergeRows(const std::string& table, const Json* rows, size_t from = 0, size_t to = SIZE_MAX);
  // Rows merged in one transaction: the database is held no longer than one slice, so a
  // screen reading it meanwhile waits a few milliseconds, not for the whole table.
  static constexpr size_t kMergeSlice = 250;

  // Derives anew, from the cells this device holds, the statistics rows of the live trades
  // whose cells the merge changed and of those whose pulled row was of another edit than
  // their cells here; in slices of one transaction each. Gives the number of rows that could
  // not be derived (logged).
  int rebuildStats();

  // Statistics rows for live broker trades that arrived without one; never throws.
  static void backfillMissingBrokerStats(db::AppDatabase& db);

 private:
  db::AppDatabase& _db;  // not owned
  std::string _userId;
  std::vector<std::string> _statsToRebuild;
  std::unordered_set<std::string> _queuedTrades;
  std::unordered_set<std::string> _statsApplied;
};

// The pull RPC's answer as one value, none when the text is not JSON or not a map. An answer
// of `parallelFrom` bytes or more has its tables' rows parsed on several threads at once:
// one parse of a full pull's 160 MB took longer than the server's whole answer.
inline constexpr size_t kParallelParseBytes = size_t(4) << 20;
// A pulled row larger than this is not read: it stands in the answer as a map holding only
// kOverSizeCapKey (its size) and its id, and its merge fails as a row that could not be read.
// An answer below kParallelParseBytes cannot hold such a row.
inline constexpr size_t kMaxPulledRowBytes = kParallelParseBytes;
inline constexpr const char* kOverSizeCapKey = " over the size cap";
std::optional<Json> parsePullAnswer(std::string_view raw, size_t parallelFrom = kParallelParseBytes,
                                    size_t maxRowBytes = kMaxPulledRowBytes);

// A row a pull skipped for its size, named to the next pulls so that the server leaves it
// out while it stands unchanged: its table, its key, and the server time of the pull that
// skipped it (the row had not changed after it then).
struct HeldBackRow {
  std::string table, id, seen;
  bool operator==(const HeldBackRow&) const = default;
};
// At most this many are named; past them a skipped row is sent again as before.
inline constexpr size_t kMaxHeldBackRows = 1000;
std::string heldBackKey(const std::string& userId);
std::vector<HeldBackRow> heldBackRows(const PreferencesStore* preferences, const std::string& userId);
// The pull's `p_held_back` argument; an empty list when none is held back.
Json heldBackArgument(const std::vector<HeldBackRow>& rows);

// Parses one answer of the pull RPC and merges it table by table, one transaction each.
// True when every table merged: the cursor then moves to the answer's `server_now` and the
// last-sync time is stamped. An answer that is not a map is logged and gives false; one
// without a readable `server_now` throws. Rows skipped for their size are held back (see
// HeldBackRow); those the answer's `held_back` says still stand unchanged keep the cursor
// held and count as rows that could not be read, though they were not sent again.
bool mergePullAnswer(db::AppDatabase& db, const std::string& userId, std::string_view raw,
                     PreferencesStore* preferences);

// What the last pull of a user in this run came to, for sync health.
struct PullOutcome {
  bool completed = false;    // every table merged and the cursor moved on
  bool cursorHeld = false;   // rows or tables failed: the same changes are asked for again
  int unreadableRows = 0;    // rows skipped because they could not be read
  int64_t atMs = 0;          // Unix milliseconds
};
void recordPullOutcome(const std::string& userId, const PullOutcome& outcome);
std::optional<PullOutcome> lastPullOutcome(const std::string& userId);
// Fired on the pulling thread (often a worker) after each outcome is recorded, whoever
// pulled: sync health reads the outcome and the counts again.
db::EnqueueSignal& pullOutcomeSignal();

// The items with `separator` between them.
std::string joinTexts(const std::vector<std::string>& items, const char* separator);

// The time of the last complete push batch or pull, now.
void stampLastSyncedAt(PreferencesStore* preferences, const std::string& userId);

}  // namespace vp
