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
#include <thread>
#include <unordered_map>
#include <vector>

#include "data/database/connection.h"

namespace vp::db {

// What the update hook cannot see of a statement: the tables it may change without a
// row report (DELETE, whose truncate path skips the hook; REPLACE, whose conflict deletes
// do), or anything at all (schema changes).
struct UnseenWrites {
  std::vector<std::string> tables;
  bool everything = false;
  bool empty() const { return tables.empty() && !everything; }
};

// One SQL text in the statement cache: what the authorizer found when it was compiled
// (the same for every statement of the text) and its idle prepared statements. A
// Statement points at its slot, so taking one from the cache and handing it back costs
// one look-up and no copy of the text.
struct StatementSlot {
  std::string sql;
  std::vector<std::string> writes;  // tables the statement writes
  UnseenWrites unseen;
  std::vector<sqlite3_stmt*> idle;
  // A table's insert text (prepareStatic): its users bind every parameter, so its idle
  // statements keep their bound values, and SQLite reuses their buffers for the next row
  // instead of freeing and allocating them per row. A user by text clears them first.
  bool keepsBindings = false;
};

struct ConnectionState {
  using UnseenWrites = vp::db::UnseenWrites;
  ConnectionMutex mutex;
  sqlite3* db = nullptr;
  std::string path;
  bool readOnly = false;
  // By SQL text (a view of the slot's own copy). Slots stay until the state goes, so a
  // Statement never outlives its slot; texts past the cap get a slot of their own.
  std::unordered_map<std::string_view, std::unique_ptr<StatementSlot>> slots;
  // Slots of the texts prepared with prepareStatic, by the text's address.
  std::unordered_map<const std::string*, StatementSlot*> staticSlots;
  // Filled by the authorizer while a statement is being prepared.
  std::vector<std::string>* capture = nullptr;
  UnseenWrites* captureUnseen = nullptr;
  // Transaction depth and the written tables of each open level.
  int depth = 0;
  std::vector<std::set<std::string>> tags;

  // The rows the update hook reported per table, for one open level.
  struct TableRows {
    std::vector<int64_t> rows;  // may repeat until compacted
    bool unknown = false;       // rows may have changed that are not listed
    std::vector<std::string> deletedKeys;  // of Connection::deleteNamed, may repeat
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
    // Of the tables whose rows are known: the keys of rows deleted by name, sorted.
    std::map<std::string, std::vector<std::string>, std::less<>> deletedKeys;
  };
  std::deque<ChangeLogEntry> changeLog;
  // Every entry after this sequence is still in the log.
  uint64_t logFloor = 0;
  size_t loggedRows = 0;

  std::mutex listenersMutex;
  int nextListenerId = 1;
  std::map<int, std::shared_ptr<Connection::ChangeListener>> listeners;
  // Threads holding their notices back (Connection::HeldChangeNotices): how deep, and the
  // tables their commits wrote meanwhile.
  std::mutex heldMutex;
  std::map<std::thread::id, std::pair<int, std::set<std::string>>> held;

  ~ConnectionState() { close(); }
  void close() noexcept;
  void ensureOpen() const;
  [[noreturn]] void fail(int rc, const std::string& sql) const;
  // Returns true when the caller must notify now (no transaction open). `unseenWrites`
  // is what the update hook misses of the statement that wrote them.
  bool tagWith(const std::vector<std::string>& tables, const UnseenWrites* unseenWrites);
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
