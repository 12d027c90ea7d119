#include "data/database/connection.h"

#include <algorithm>

#include "data/database/connection_state.h"
#include "domain/utils/log.h"

namespace vp::db {

namespace {

constexpr int kBusyTimeoutMs = 5000;

// Records the tables a statement writes while it is compiled; never denies anything.
int authorizer(void* user, int action, const char* a1, const char*, const char*, const char*) {
  auto* state = static_cast<ConnectionState*>(user);
  if (!state->capture || !a1) return SQLITE_OK;
  if (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE) {
    std::string table(a1);
    if (table.rfind("sqlite_", 0) == 0) return SQLITE_OK;
    auto& list = *state->capture;
    if (std::find(list.begin(), list.end(), table) == list.end()) list.push_back(std::move(table));
  }
  return SQLITE_OK;
}

}  // namespace

void ConnectionState::close() noexcept {
  std::lock_guard lock(mutex);
  if (!db) return;
  for (auto& [sql, c] : cache) sqlite3_finalize(c.stmt);
  cache.clear();
  // close_v2 waits for statements still held by callers before it really closes.
  sqlite3_close_v2(db);
  db = nullptr;
  depth = 0;
  tags.clear();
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

bool ConnectionState::tag(const std::vector<std::string>& tables) {
  if (tables.empty()) return false;
  if (depth == 0) return true;
  tags.back().insert(tables.begin(), tables.end());
  return false;
}

void ConnectionState::notify(const std::set<std::string>& tables) noexcept {
  if (tables.empty()) return;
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
  flags |= SQLITE_OPEN_FULLMUTEX;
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
  std::unique_ptr<Connection> conn(new Connection(state));
  conn->execute("PRAGMA foreign_keys = ON");
  // A sheet's rows are re-read after every edit; keep them in SQLite's own page cache
  // instead of going back to the file for each page.
  conn->execute("PRAGMA cache_size = -65536");
  return conn;
}

void Connection::execute(const std::string& sql) {
  std::set<std::string> written;
  {
    std::lock_guard lock(mutex());
    _state->ensureOpen();
    const char* tail = sql.c_str();
    const char* end = tail + sql.size();
    while (tail && tail < end) {
      sqlite3_stmt* stmt = nullptr;
      std::vector<std::string> writes;
      _state->capture = &writes;
      int rc = sqlite3_prepare_v2(_state->db, tail, static_cast<int>(end - tail), &stmt, &tail);
      _state->capture = nullptr;
      if (rc != SQLITE_OK) _state->fail(rc, sql);
      if (!stmt) continue;  // blank or comment
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      }
      sqlite3_finalize(stmt);
      if (rc != SQLITE_DONE) _state->fail(rc, sql);
      if (_state->tag(writes)) written.insert(writes.begin(), writes.end());
    }
  }
  _state->notify(written);
}

Statement Connection::prepare(const std::string& sql) {
  std::lock_guard lock(mutex());
  _state->ensureOpen();
  auto it = _state->cache.find(sql);
  std::vector<std::string> writes;
  if (it != _state->cache.end()) {
    // The authorizer runs at compile time only, so the written tables travel with the
    // cached statement.
    auto cached = std::move(it->second);
    _state->cache.erase(it);
    return Statement(_state, cached.stmt, sql, std::move(cached.writes), true);
  }
  sqlite3_stmt* stmt = nullptr;
  _state->capture = &writes;
  int rc = sqlite3_prepare_v3(_state->db, sql.c_str(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  _state->capture = nullptr;
  if (rc != SQLITE_OK) {
    if (stmt) sqlite3_finalize(stmt);
    _state->fail(rc, sql);
  }
  if (!stmt) throw SqlError(SQLITE_MISUSE, "Empty SQL statement");
  return Statement(_state, stmt, sql, std::move(writes), true);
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

bool Connection::inTransaction() {
  std::lock_guard lock(mutex());
  return _state->depth > 0;
}

void Connection::_begin() {
  _state->ensureOpen();
  if (_state->depth == 0) {
    execute(_state->readOnly ? "BEGIN" : "BEGIN IMMEDIATE");
  } else {
    execute("SAVEPOINT vp_sp_" + std::to_string(_state->depth));
  }
  _state->depth++;
  _state->tags.emplace_back();
}

void Connection::_commit(std::unique_lock<std::recursive_mutex>& lock) {
  if (_state->depth > 1) {
    execute("RELEASE vp_sp_" + std::to_string(_state->depth - 1));
    _state->depth--;
    auto top = std::move(_state->tags.back());
    _state->tags.pop_back();
    _state->tags.back().insert(top.begin(), top.end());
    return;
  }
  execute("COMMIT");
  _state->depth = 0;
  auto written = std::move(_state->tags.back());
  _state->tags.clear();
  lock.unlock();
  _state->notify(written);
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
}

void Connection::markWritten(const std::string& table) {
  bool now;
  {
    std::lock_guard lock(mutex());
    now = _state->tag({table});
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

bool Connection::tableExists(const std::string& table) {
  return queryInt("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", table)
      .has_value();
}

bool Connection::columnExists(const std::string& table, const std::string& column) {
  return queryInt("SELECT 1 FROM pragma_table_info(?) WHERE name = ?", table, column).has_value();
}

std::recursive_mutex& Connection::mutex() { return _state->mutex; }

void Connection::close() {
  if (_state) _state->close();
}

bool Connection::isClosed() {
  std::lock_guard lock(mutex());
  return _state->db == nullptr;
}

}  // namespace vp::db
