#include "data/database/connection.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <iterator>

#include "data/database/connection_state.h"
#include "domain/utils/log.h"

namespace vp::db {

namespace {

constexpr int kBusyTimeoutMs = 5000;
// SQL texts whose prepared statements are kept.
constexpr size_t kMaxCachedTexts = 512;

// The change log's bounds: commits kept, rowids kept in all, rowids listed per table of
// one commit (beyond it the table's rows are "unknown").
constexpr size_t kMaxLoggedCommits = 256;
constexpr size_t kMaxLoggedRows = 100000;
constexpr size_t kMaxRowsPerTable = 5000;

// Change sequence numbers, unique across the process's connections.
std::atomic<uint64_t> gLastSequence{0};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool containsIgnoringCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (size_t i = 0; i + word.size() <= text.size(); ++i)
    if (equalsIgnoringCase(text.substr(i, word.size()), word)) return true;
  return false;
}

void addOnce(std::vector<std::string>& list, std::string name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(std::move(name));
}

// Records the tables a statement writes while it is compiled, and what of it the update
// hook will not see; never denies anything.
// How much of the file is mapped into memory.
constexpr sqlite3_int64 kMappedBytes = 1073741824;

int authorizer(void* user, int action, const char* a1, const char* a2, const char*, const char*) {
  auto* state = static_cast<ConnectionState*>(user);
  if (!state->capture) return SQLITE_OK;
  switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
      // Rows can be renumbered, or a table stand for another under the same name.
      if (state->captureUnseen) state->captureUnseen->everything = true;
      return SQLITE_OK;
    default:
      break;
  }
  if (!a1) return SQLITE_OK;
  if (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE) {
    std::string table(a1);
    if (table.rfind("sqlite_", 0) == 0) return SQLITE_OK;
    // The update hook reports an UPDATE under the new rowid only.
    const bool movesRowid = action == SQLITE_UPDATE && a2 &&
                            (equalsIgnoringCase(a2, "rowid") || equalsIgnoringCase(a2, "oid") ||
                             equalsIgnoringCase(a2, "_rowid_"));
    if (state->captureUnseen && (action == SQLITE_DELETE || movesRowid))
      addOnce(state->captureUnseen->tables, table);
    addOnce(*state->capture, std::move(table));
  }
  return SQLITE_OK;
}

void updateHook(void* user, int, const char*, const char* table, sqlite3_int64 rowid) {
  static_cast<ConnectionState*>(user)->recordRow(table, rowid);
}

// Completes what the authorizer found with what only the text shows: REPLACE deletes
// conflicting rows unreported, VACUUM may renumber every row.
void addUnseenFromText(std::string_view sql, const std::vector<std::string>& writes,
                       ConnectionState::UnseenWrites& unseen) {
  if (containsIgnoringCase(sql, "replace"))
    for (const auto& t : writes) addOnce(unseen.tables, t);
  if (containsIgnoringCase(sql, "vacuum")) unseen.everything = true;
}

bool blankSql(const char* p, const char* end) {
  for (; p < end; ++p)
    if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';') return false;
  return true;
}

size_t loggedRowCount(const ConnectionState::ChangeLogEntry& e) {
  size_t n = 0;
  for (const auto& [table, rows] : e.tables)
    if (rows) n += rows->size();
  return n;
}

// Sorts and drops repeats; a table over the bound turns "unknown".
void compactRows(ConnectionState::TableRows& t) {
  std::sort(t.rows.begin(), t.rows.end());
  t.rows.erase(std::unique(t.rows.begin(), t.rows.end()), t.rows.end());
  if (t.rows.size() > kMaxRowsPerTable) {
    t.unknown = true;
    std::vector<int64_t>().swap(t.rows);
  }
}

}  // namespace

void ConnectionState::close() noexcept {
  std::lock_guard lock(mutex);
  if (!db) return;
  // The log's pages go into the file and the log is cut to nothing, so the file alone is
  // the whole journal once the program has ended (a copy of it is a complete back-up). A
  // reader still in the log (another connection) only leaves the rest to the next open.
  // Without a log (rollback journal, a file in memory) this does nothing.
  if (!readOnly && depth == 0) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  for (auto& [sql, slot] : slots) {
    for (sqlite3_stmt* stmt : slot->idle) sqlite3_finalize(stmt);
    slot->idle.clear();
  }
  // close_v2 waits for statements still held by callers before it really closes.
  sqlite3_close_v2(db);
  db = nullptr;
  depth = 0;
  tags.clear();
  rowLevels.clear();
  autocommitRows = {};
  resetChangeLog();
}

void ConnectionState::resetChangeLog() {
  changeLog.clear();
  loggedRows = 0;
  logFloor = ++gLastSequence;
}

void ConnectionState::recordRow(const char* table, int64_t rowid) {
  if (!table || std::strncmp(table, "sqlite_", 7) == 0) return;
  auto& tables = currentRows().tables;
  auto it = tables.find(std::string_view(table));
  if (it == tables.end()) it = tables.emplace(std::string(table), TableRows{}).first;
  TableRows& t = it->second;
  if (t.unknown) return;
  t.rows.push_back(rowid);
  // Repeated writes of the same rows (a back-fill) should not turn it unknown.
  if (t.rows.size() > 2 * kMaxRowsPerTable) compactRows(t);
}

void ConnectionState::mergeRows(LevelRows& into, LevelRows&& from) {
  into.everything = into.everything || from.everything;
  for (auto& [name, rows] : from.tables) {
    auto it = into.tables.find(name);
    if (it == into.tables.end()) {
      into.tables.emplace(name, std::move(rows));
      continue;
    }
    TableRows& t = it->second;
    if (t.unknown) continue;
    if (rows.unknown) {
      t.unknown = true;
      std::vector<int64_t>().swap(t.rows);
      std::vector<std::string>().swap(t.deletedKeys);
      continue;
    }
    t.rows.insert(t.rows.end(), rows.rows.begin(), rows.rows.end());
    t.deletedKeys.insert(t.deletedKeys.end(), std::make_move_iterator(rows.deletedKeys.begin()),
                         std::make_move_iterator(rows.deletedKeys.end()));
    if (t.rows.size() > 2 * kMaxRowsPerTable) compactRows(t);
  }
}

void ConnectionState::logCommit(LevelRows&& level, const std::set<std::string>& tagged) {
  if (!level.everything && level.tables.empty() && tagged.empty()) return;
  ChangeLogEntry entry;
  entry.everything = level.everything;
  for (auto& [name, rows] : level.tables) {
    if (!rows.unknown) compactRows(rows);
    if (rows.unknown) {
      entry.tables.emplace(name, std::nullopt);
    } else {
      entry.tables.emplace(name, std::move(rows.rows));
      if (!rows.deletedKeys.empty()) {
        auto& keys = rows.deletedKeys;
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        entry.deletedKeys.emplace(name, std::move(keys));
      }
    }
  }
  // Tagged but never reported (a truncating DELETE, a table without rowids, an explicit
  // mark): its rows are not known.
  for (const auto& name : tagged)
    if (!entry.tables.count(name)) entry.tables.emplace(name, std::nullopt);
  entry.sequence = ++gLastSequence;
  loggedRows += loggedRowCount(entry);
  changeLog.push_back(std::move(entry));
  while (!changeLog.empty() && (changeLog.size() > kMaxLoggedCommits || loggedRows > kMaxLoggedRows)) {
    loggedRows -= loggedRowCount(changeLog.front());
    logFloor = changeLog.front().sequence;
    changeLog.pop_front();
  }
}

void ConnectionState::flushAutocommitRows() {
  if (autocommitRows.tables.empty() && !autocommitRows.everything) return;
  LevelRows rows = std::move(autocommitRows);
  autocommitRows = {};
  logCommit(std::move(rows), {});
}

void ConnectionState::ensureOpen() const {
  if (!db) throw SqlError(SQLITE_MISUSE, "Bad state: the database connection is closed");
}

void ConnectionState::fail(int rc, const std::string& sql) const {
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  int code = db ? sqlite3_extended_errcode(db) : rc;
  if (code == 0) code = rc;
  std::string text = "SQLite error " + std::to_string(code) + ": " + message;
  if (!sql.empty()) text += " (while running: " + sql + ")";
  throw SqlError(code, text);
}

bool ConnectionState::tagWith(const std::vector<std::string>& tables, const UnseenWrites* unseenWrites) {
  if (tables.empty() && (!unseenWrites || unseenWrites->empty())) return false;
  LevelRows& rows = currentRows();
  if (unseenWrites) {
    rows.everything = rows.everything || unseenWrites->everything;
    for (const auto& t : unseenWrites->tables) {
      TableRows& r = rows.tables[t];
      r.unknown = true;
      std::vector<int64_t>().swap(r.rows);
      std::vector<std::string>().swap(r.deletedKeys);
    }
  }
  if (depth == 0) {
    // Written already (autocommit): logged before anyone is told.
    LevelRows done = std::move(autocommitRows);
    autocommitRows = {};
    logCommit(std::move(done), std::set<std::string>(tables.begin(), tables.end()));
    return !tables.empty();
  }
  tags.back().insert(tables.begin(), tables.end());
  return false;
}

void ConnectionState::notify(const std::set<std::string>& tables) noexcept {
  if (tables.empty()) return;
  {
    std::lock_guard lock(heldMutex);
    if (auto it = held.find(std::this_thread::get_id()); it != held.end()) {
      it->second.second.insert(tables.begin(), tables.end());
      return;
    }
  }
  std::vector<std::shared_ptr<Connection::ChangeListener>> copy;
  {
    std::lock_guard lock(listenersMutex);
    for (auto& [id, l] : listeners) copy.push_back(l);
  }
  for (auto& l : copy) {
    try {
      (*l)(tables);
    } catch (const std::exception& e) {
      debugLog("Database", std::string("change listener failed: ") + e.what());
    } catch (...) {
      debugLog("Database", "change listener failed");
    }
  }
}

Connection::Connection(std::shared_ptr<ConnectionState> state) : _state(std::move(state)) {}

Connection::~Connection() { close(); }

std::unique_ptr<Connection> Connection::open(const std::string& path, bool readOnly) {
  auto state = std::make_shared<ConnectionState>();
  state->path = path;
  state->readOnly = readOnly;
  int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // Every call is made under the connection's own lock, so SQLite's per-call lock only
  // doubles it.
  flags |= SQLITE_OPEN_NOMUTEX;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    if (raw) sqlite3_close_v2(raw);
    throw SqlError(rc, "Cannot open database " + path + ": " + message);
  }
  state->db = raw;
  sqlite3_extended_result_codes(raw, 1);
  // Every connection waits for another's lock instead of failing at once.
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  sqlite3_set_authorizer(raw, authorizer, state.get());
  sqlite3_update_hook(raw, updateHook, state.get());
  state->resetChangeLog();
  std::unique_ptr<Connection> conn(new Connection(state));
  conn->execute("PRAGMA foreign_keys = ON");
  // A sheet's rows are re-read after every edit; keep them in SQLite's own page cache
  // instead of going back to the file for each page. Reads come from the mapped file
  // below, so the cache mostly holds the pages a write changes: 16 MB of them.
  conn->execute("PRAGMA cache_size = -16384");
  // A large sheet outgrows that cache; mapped, a page that is not in it comes straight from
  // the OS's file cache instead of being copied in by a read call, which cost most of a
  // full sheet or statistics read.
  conn->execute("PRAGMA mmap_size = " + std::to_string(kMappedBytes));
  // Every savepoint copies the pages it changes into a sub-journal; kept in memory, a bulk
  // write of one row per savepoint no longer writes each of them to a temporary file.
  conn->execute("PRAGMA temp_store = MEMORY");
  return conn;
}

void Connection::execute(const std::string& sql) {
  std::set<std::string> written;
  {
    std::lock_guard lock(mutex());
    _state->ensureOpen();
    const char* tail = sql.c_str();
    const char* end = tail + sql.size();
    bool several = false;
    bool first = true;
    while (tail && tail < end) {
      sqlite3_stmt* stmt = nullptr;
      std::vector<std::string> writes;
      ConnectionState::UnseenWrites unseenWrites;
      const char* start = tail;
      _state->capture = &writes;
      _state->captureUnseen = &unseenWrites;
      int rc = sqlite3_prepare_v2(_state->db, tail, static_cast<int>(end - tail), &stmt, &tail);
      _state->capture = nullptr;
      _state->captureUnseen = nullptr;
      if (rc != SQLITE_OK) _state->fail(rc, sql);
      if (!stmt) continue;  // blank or comment
      // A script's rows are not followed one by one.
      if (first) several = tail && !blankSql(tail, end);
      first = false;
      addUnseenFromText(std::string_view(start, static_cast<size_t>(tail - start)), writes, unseenWrites);
      if (several) unseenWrites.tables = writes;
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      }
      sqlite3_finalize(stmt);
      if (rc != SQLITE_DONE) _state->fail(rc, sql);
      if (_state->tagWith(writes, &unseenWrites)) written.insert(writes.begin(), writes.end());
    }
  }
  _state->notify(written);
}

Statement Connection::prepare(const std::string& sql) {
  std::lock_guard lock(mutex());
  _state->ensureOpen();
  auto it = _state->slots.find(std::string_view(sql));
  StatementSlot* slot = it != _state->slots.end() ? it->second.get() : nullptr;
  if (slot && !slot->idle.empty()) {
    sqlite3_stmt* stmt = slot->idle.back();
    slot->idle.pop_back();
    if (slot->keepsBindings) sqlite3_clear_bindings(stmt);
    return Statement(_state, stmt, slot, nullptr);
  }
  // The authorizer runs at compile time only, so what it finds is kept with the text.
  std::unique_ptr<StatementSlot> fresh;
  if (!slot) {
    fresh = std::make_unique<StatementSlot>();
    fresh->sql = sql;
  }
  sqlite3_stmt* stmt = nullptr;
  _state->capture = fresh ? &fresh->writes : nullptr;
  _state->captureUnseen = fresh ? &fresh->unseen : nullptr;
  int rc = sqlite3_prepare_v3(_state->db, sql.c_str(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  _state->capture = nullptr;
  _state->captureUnseen = nullptr;
  if (rc != SQLITE_OK) {
    if (stmt) sqlite3_finalize(stmt);
    _state->fail(rc, sql);
  }
  if (!stmt) throw SqlError(SQLITE_MISUSE, "Empty SQL statement");
  if (!fresh) return Statement(_state, stmt, slot, nullptr);
  addUnseenFromText(sql, fresh->writes, fresh->unseen);
  // The cap keeps SQL built with variable IN lists from growing the cache forever.
  if (_state->slots.size() >= kMaxCachedTexts) return Statement(_state, stmt, nullptr, std::move(fresh));
  StatementSlot* kept = fresh.get();
  _state->slots.emplace(std::string_view(kept->sql), std::move(fresh));
  return Statement(_state, stmt, kept, nullptr);
}

Statement Connection::prepareStatic(const std::string& sql) {
  std::lock_guard lock(mutex());
  _state->ensureOpen();
  auto it = _state->staticSlots.find(&sql);
  if (it != _state->staticSlots.end() && !it->second->idle.empty()) {
    sqlite3_stmt* stmt = it->second->idle.back();
    it->second->idle.pop_back();
    return Statement(_state, stmt, it->second, nullptr);
  }
  Statement st = prepare(sql);
  auto slot = _state->slots.find(std::string_view(sql));
  if (slot != _state->slots.end()) {
    slot->second->keepsBindings = true;
    _state->staticSlots.emplace(&sql, slot->second.get());
  }
  return st;
}

int64_t Connection::lastInsertRowId() {
  std::lock_guard lock(mutex());
  _state->ensureOpen();
  return sqlite3_last_insert_rowid(_state->db);
}

int Connection::changes() {
  std::lock_guard lock(mutex());
  _state->ensureOpen();
  return sqlite3_changes(_state->db);
}

int Connection::userVersion() {
  return static_cast<int>(queryInt("PRAGMA user_version").value_or(0));
}

void Connection::setUserVersion(int v) { execute("PRAGMA user_version = " + std::to_string(v)); }

bool Connection::readOnly() const { return _state->readOnly; }

void Connection::releaseMemory() {
  std::lock_guard lock(mutex());
  if (!_state->db) return;
  // A new limit unmaps the file and maps it again; the pages a read touched then stop
  // counting as this process's memory until a read touches them again (from the OS's file
  // cache, without a copy). Skipped by SQLite while a mapped page is still in use.
  for (sqlite3_int64 limit : {kMappedBytes - 65536, kMappedBytes})
    sqlite3_file_control(_state->db, "main", SQLITE_FCNTL_MMAP_SIZE, &limit);
  sqlite3_db_release_memory(_state->db);
}

bool Connection::inTransaction() {
  std::lock_guard lock(mutex());
  return _state->depth > 0;
}

void Connection::_begin() {
  _state->ensureOpen();
  if (_state->depth == 0) {
    _state->flushAutocommitRows();
    _control(_state->readOnly ? "BEGIN" : "BEGIN IMMEDIATE");
  } else {
    _control("SAVEPOINT vp_sp_" + std::to_string(_state->depth));
  }
  _state->depth++;
  _state->tags.emplace_back();
  _state->rowLevels.emplace_back();
}

void Connection::_commit(std::unique_lock<ConnectionMutex>& lock) {
  if (_state->depth > 1) {
    _control("RELEASE vp_sp_" + std::to_string(_state->depth - 1));
    _state->depth--;
    auto top = std::move(_state->tags.back());
    _state->tags.pop_back();
    _state->tags.back().insert(top.begin(), top.end());
    auto topRows = std::move(_state->rowLevels.back());
    _state->rowLevels.pop_back();
    ConnectionState::mergeRows(_state->rowLevels.back(), std::move(topRows));
    return;
  }
  _control("COMMIT");
  _state->depth = 0;
  auto written = std::move(_state->tags.back());
  _state->tags.clear();
  auto rows = std::move(_state->rowLevels.back());
  _state->rowLevels.clear();
  _state->logCommit(std::move(rows), written);
  lock.unlock();
  _state->notify(written);
}

Connection::HeldChangeNotices::HeldChangeNotices(Connection& db) : _state(db._state) {
  std::lock_guard lock(_state->heldMutex);
  ++_state->held[std::this_thread::get_id()].first;
}

Connection::HeldChangeNotices::~HeldChangeNotices() {
  std::set<std::string> written;
  {
    std::lock_guard lock(_state->heldMutex);
    auto it = _state->held.find(std::this_thread::get_id());
    if (it == _state->held.end() || --it->second.first > 0) return;
    written = std::move(it->second.second);
    _state->held.erase(it);
  }
  _state->notify(written);
}

void Connection::_control(const std::string& sql) {
  // Prepared once and kept in the statement cache: a transaction per row (an import's
  // savepoints) would otherwise compile these texts again every time.
  Statement st = prepare(sql);
  st.run();
}

void Connection::_rollbackQuietly() noexcept {
  if (!_state->db || _state->depth == 0) return;
  std::string sql;
  if (_state->depth > 1) {
    std::string name = "vp_sp_" + std::to_string(_state->depth - 1);
    sql = "ROLLBACK TO " + name + "; RELEASE " + name;
  } else if (!sqlite3_get_autocommit(_state->db)) {
    sql = "ROLLBACK";
  }
  if (!sql.empty()) sqlite3_exec(_state->db, sql.c_str(), nullptr, nullptr, nullptr);
  _state->depth--;
  _state->tags.pop_back();
  _state->rowLevels.pop_back();
}

void Connection::markWritten(const std::string& table) {
  bool now;
  {
    std::lock_guard lock(mutex());
    now = _state->tagWith({table}, nullptr);
  }
  if (now) _state->notify({table});
}

int Connection::addChangeListener(ChangeListener listener) {
  std::lock_guard lock(_state->listenersMutex);
  int id = _state->nextListenerId++;
  _state->listeners.emplace(id, std::make_shared<ChangeListener>(std::move(listener)));
  return id;
}

void Connection::removeChangeListener(int id) {
  std::lock_guard lock(_state->listenersMutex);
  _state->listeners.erase(id);
}

uint64_t Connection::changeSequence() {
  std::lock_guard lock(mutex());
  if (_state->depth == 0) _state->flushAutocommitRows();
  return _state->latestSequence();
}

std::optional<std::set<int64_t>> Connection::rowsChangedSince(const std::string& table, uint64_t seq) {
  std::lock_guard lock(mutex());
  if (_state->depth == 0) _state->flushAutocommitRows();
  const auto& log = _state->changeLog;
  // Only this connection's own numbers are answered: its floor or one of its entries.
  auto after = std::upper_bound(log.begin(), log.end(), seq,
                                [](uint64_t s, const ConnectionState::ChangeLogEntry& e) { return s < e.sequence; });
  const bool known = seq == _state->logFloor || (after != log.begin() && std::prev(after)->sequence == seq);
  if (!known) return std::nullopt;
  std::set<int64_t> rows;
  for (auto it = after; it != log.end(); ++it) {
    if (it->everything) return std::nullopt;
    auto t = it->tables.find(table);
    if (t == it->tables.end()) continue;
    if (!t->second) return std::nullopt;
    rows.insert(t->second->begin(), t->second->end());
  }
  return rows;
}

int Connection::deleteNamed(const std::string& table, const std::string& column, const std::string& key) {
  std::lock_guard lock(mutex());
  Statement st = prepare("DELETE FROM " + table + " WHERE " + column + " = ?");
  st.bind(1, key);
  // Noted before the statement runs: outside a transaction it is logged as it runs. A
  // key noted for a delete that then fails only has a reader look at that key again.
  {
    ConnectionState::TableRows& rows = _state->currentRows().tables[table];
    if (!rows.unknown) rows.deletedKeys.push_back(key);
  }
  // A DELETE with a WHERE never takes SQLite's truncating path: the update hook reports
  // every row it deletes.
  st._rowsNamed = true;
  st.run();
  return changes();
}

std::optional<std::set<std::string>> Connection::keysDeletedSince(const std::string& table, uint64_t seq) {
  std::lock_guard lock(mutex());
  if (!rowsChangedSince(table, seq)) return std::nullopt;
  const auto& log = _state->changeLog;
  auto after = std::upper_bound(log.begin(), log.end(), seq,
                                [](uint64_t s, const ConnectionState::ChangeLogEntry& e) { return s < e.sequence; });
  std::set<std::string> keys;
  for (auto it = after; it != log.end(); ++it) {
    auto k = it->deletedKeys.find(table);
    if (k != it->deletedKeys.end()) keys.insert(k->second.begin(), k->second.end());
  }
  return keys;
}

bool Connection::tableExists(const std::string& table) {
  return queryInt("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", table)
      .has_value();
}

bool Connection::columnExists(const std::string& table, const std::string& column) {
  return queryInt("SELECT 1 FROM pragma_table_info(?) WHERE name = ?", table, column).has_value();
}

ConnectionMutex& Connection::mutex() { return _state->mutex; }

void Connection::close() {
  if (_state) _state->close();
}

bool Connection::isClosed() {
  std::lock_guard lock(mutex());
  return _state->db == nullptr;
}

}  // namespace vp::db
