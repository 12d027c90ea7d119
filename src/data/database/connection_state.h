#pragma once
// Shared by Connection and the Statements it hands out (internal to the database layer).
#include <sqlite3.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/database/connection.h"

namespace vp::db {

struct ConnectionState {
  std::recursive_mutex mutex;
  sqlite3* db = nullptr;
  std::string path;
  bool readOnly = false;
  // Idle prepared statements by SQL text.
  struct Cached {
    sqlite3_stmt* stmt;
    std::vector<std::string> writes;
  };
  std::unordered_multimap<std::string, Cached> cache;
  // What the update hook cannot see of a statement: the tables it may change without a
  // row report (DELETE, whose truncate path skips the hook; REPLACE, whose conflict
  // deletes do), or anything at all (schema changes).
  struct UnseenWrites {
    std::vector<std::string> tables;
    bool everything = false;
    bool empty() const { return tables.empty() && !everything; }
  };
  // Filled by the authorizer while a statement is being prepared.
  std::vector<std::string>* capture = nullptr;
  UnseenWrites* captureUnseen = nullptr;
  // By prepared statement (cached ones keep theirs); only statements that have some.
  std::unordered_map<sqlite3_stmt*, UnseenWrites> unseen;
  // Transaction depth and the written tables of each open level.
  int depth = 0;
  std::vector<std::set<std::string>> tags;

  // The rows the update hook reported per table, for one open level.
  struct TableRows {
    std::vector<int64_t> rows;  // may repeat until compacted
    bool unknown = false;       // rows may have changed that are not listed
  };
  struct LevelRows {
    std::map<std::string, TableRows, std::less<>> tables;
    bool everything = false;
  };
  std::vector<LevelRows> rowLevels;  // parallel to tags
  // Reported outside any transaction and not yet logged.
  LevelRows autocommitRows;

  // One committed transaction (or write outside one): per written table its sorted rowids,
  // or nullopt when they are not known.
  struct ChangeLogEntry {
    uint64_t sequence = 0;
    bool everything = false;
    std::map<std::string, std::optional<std::vector<int64_t>>, std::less<>> tables;
  };
  std::deque<ChangeLogEntry> changeLog;
  // Every entry after this sequence is still in the log.
  uint64_t logFloor = 0;
  size_t loggedRows = 0;

  std::mutex listenersMutex;
  int nextListenerId = 1;
  std::map<int, std::shared_ptr<Connection::ChangeListener>> listeners;

  ~ConnectionState() { close(); }
  void close() noexcept;
  void ensureOpen() const;
  [[noreturn]] void fail(int rc, const std::string& sql) const;
  // Returns true when the caller must notify now (no transaction open). `stmt` is the
  // statement that wrote them, for what the update hook misses of it.
  bool tag(const std::vector<std::string>& tables, sqlite3_stmt* stmt = nullptr);
  bool tagWith(const std::vector<std::string>& tables, const UnseenWrites* unseenWrites);
  // A statement is finalized: its address may come back for another one.
  void forget(sqlite3_stmt* stmt) noexcept { unseen.erase(stmt); }
  // The update hook's report of one row.
  void recordRow(const char* table, int64_t rowid);
  LevelRows& currentRows() { return depth > 0 ? rowLevels.back() : autocommitRows; }
  // A released savepoint's rows join its parent's.
  static void mergeRows(LevelRows& into, LevelRows&& from);
  // Appends the committed level's changes to the log (nothing when it wrote nothing).
  void logCommit(LevelRows&& rows, const std::set<std::string>& tagged);
  // Logs writes made outside any transaction that no tag has logged yet.
  void flushAutocommitRows();
  uint64_t latestSequence() const { return changeLog.empty() ? logFloor : changeLog.back().sequence; }
  void resetChangeLog();
  void notify(const std::set<std::string>& tables) noexcept;
};

}  // namespace vp::db
