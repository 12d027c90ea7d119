#pragma once
// One SQLite connection. Every call is serialised by the connection's recursive lock; a
// transaction holds the lock for its whole body, so other threads wait for it.
//
//   auto db = Connection::open(path);
//   db->run("INSERT INTO notes (id, body) VALUES (?, ?)", id, body);
//   db->transaction([&] { ...; db->transaction([&] { ... }); });   // inner = SAVEPOINT
//   int id = db->addChangeListener([](const std::set<std::string>& tables) { ... });
//
// Change notifications: each statement's written tables are found when it is prepared
// (SQLite's authorizer; this also sees DELETEs the update hook misses) and tagged when it
// runs. The tags of a transaction are dropped when it (or a savepoint) rolls back and
// delivered to the listeners after the outermost commit, on the committing thread, after
// the lock is released. A write outside any transaction is delivered at once.
//
// Row-level change log: SQLite's update hook reports the rowid of every row written; the
// rows of each level follow the same rules as the tags, and the outermost commit (or a
// write outside a transaction) appends one entry to a short in-memory log before the
// listeners hear of it. Where the hook may have missed rows (a DELETE statement, REPLACE,
// schema changes, a script of several statements, a table tagged without any reported
// row, very large writes) the entry says "unknown" for that table, so a reader falls back
// to reading everything. An UPDATE that changes an INTEGER PRIMARY KEY is listed under
// the new rowid only (an explicit "rowid" update is "unknown"):
//   uint64_t seen = db->changeSequence();  ... later ...
//   if (auto rows = db->rowsChangedSince("trades", seen)) { /* re-read only *rows */ }
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "data/database/statement.h"

namespace vp::db {

class SqlError : public std::runtime_error {
 public:
  SqlError(int code, const std::string& message) : std::runtime_error(message), _code(code) {}
  // SQLite's primary or extended result code; 0 for errors of this layer.
  int code() const { return _code; }

 private:
  int _code;
};

struct ConnectionState;

class Connection {
 public:
  // Sets a 5 s busy time-out and PRAGMA foreign_keys = ON. Throws SqlError.
  static std::unique_ptr<Connection> open(const std::string& path, bool readOnly = false);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // One or more statements without binds.
  void execute(const std::string& sql);
  // Statements are cached by their text and handed back to the cache when destroyed.
  Statement prepare(const std::string& sql);
  // The same for a text that stays, unchanged, at this address for the life of the
  // process (a table's own insert texts): found by its address, without reading the text.
  Statement prepareStatic(const std::string& sql);
  template <class... A>
  void run(const std::string& sql, const A&... binds) {
    std::lock_guard lock(mutex());
    Statement st = prepare(sql);
    st.bindAll(binds...);
    st.run();
  }
  // First column of the first row, or nullopt when there is no row or it is NULL.
  template <class... A>
  std::optional<int64_t> queryInt(const std::string& sql, const A&... binds) {
    std::lock_guard lock(mutex());
    Statement st = prepare(sql);
    st.bindAll(binds...);
    if (!st.step()) return std::nullopt;
    return st.columnOptInt(0);
  }
  template <class... A>
  std::optional<std::string> queryText(const std::string& sql, const A&... binds) {
    std::lock_guard lock(mutex());
    Statement st = prepare(sql);
    st.bindAll(binds...);
    if (!st.step()) return std::nullopt;
    return st.columnOptText(0);
  }

  int64_t lastInsertRowId();
  int changes();
  int userVersion();
  void setUserVersion(int v);
  bool readOnly() const;
  bool inTransaction();
  // Gives back what a large read left resident: the mapped pages of the file it touched
  // and SQLite's unused cached pages. Later reads are as fast.
  void releaseMemory();

  // Runs body in a transaction (a SAVEPOINT when nested). An exception rolls that level
  // back and is rethrown; its table tags are dropped.
  template <class F>
  auto transaction(F&& body) -> decltype(body()) {
    using R = decltype(body());
    std::unique_lock lock(mutex());
    _begin();
    try {
      if constexpr (std::is_void_v<R>) {
        body();
        _commit(lock);
      } else {
        R result = body();
        _commit(lock);
        return result;
      }
    } catch (...) {
      if (lock.owns_lock()) _rollbackQuietly();
      throw;
    }
  }

  // Tags a table as written by the current transaction (or notifies at once outside one).
  void markWritten(const std::string& table);

  using ChangeListener = std::function<void(const std::set<std::string>& tables)>;
  int addChangeListener(ChangeListener listener);
  void removeChangeListener(int id);

  // While one lives, what the commits of the thread that made it write reaches the change
  // listeners only at its end, once, as one set of tables: a long run of small transactions
  // (a pull's slices) has every watch read again once, not once a slice. Other threads'
  // commits are heard at once as ever. Nests.
  class HeldChangeNotices {
   public:
    explicit HeldChangeNotices(Connection& db);
    ~HeldChangeNotices();
    HeldChangeNotices(const HeldChangeNotices&) = delete;
    HeldChangeNotices& operator=(const HeldChangeNotices&) = delete;

   private:
    std::shared_ptr<ConnectionState> _state;
  };

  // The sequence number of the latest logged commit of this connection. Numbers are
  // unique in the process, so one from another (or an earlier) connection is never
  // mistaken for one of this.
  uint64_t changeSequence();
  // The rowids of `table` written by the commits logged after `seq` (empty when none);
  // nullopt when that is not known: the log (the last 256 commits) no longer reaches back
  // to `seq`, `seq` is not one of this connection's, or a commit since has "unknown" for
  // the table. Take the lock around both calls so that no commit falls between them.
  std::optional<std::set<int64_t>> rowsChangedSince(const std::string& table, uint64_t seq);

  // Deletes the rows of `table` whose `column` holds `key` and logs the deletion under
  // that key (keysDeletedSince). A plain DELETE leaves the table "unknown" in the log: once
  // a row is gone, a reader cannot tell from its rowid whose row it was. For tables
  // without triggers or dependants only. Returns the rows deleted.
  int deleteNamed(const std::string& table, const std::string& column, const std::string& key);
  // The keys deleteNamed logged for `table` in the commits after `seq`; nullopt whenever
  // rowsChangedSince answers nullopt.
  std::optional<std::set<std::string>> keysDeletedSince(const std::string& table, uint64_t seq);

  bool tableExists(const std::string& table);
  bool columnExists(const std::string& table, const std::string& column);

  ConnectionMutex& mutex();
  // Closes the file; later calls throw SqlError. Safe to call twice.
  void close();
  bool isClosed();

 private:
  explicit Connection(std::shared_ptr<ConnectionState> state);
  void _begin();
  // Runs a statement that writes no table (BEGIN, SAVEPOINT, RELEASE, COMMIT).
  void _control(const std::string& sql);
  void _commit(std::unique_lock<ConnectionMutex>& lock);
  void _rollbackQuietly() noexcept;
  std::shared_ptr<ConnectionState> _state;
};

}  // namespace vp::db
