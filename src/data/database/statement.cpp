#include "data/database/statement.h"

#include "data/database/connection_state.h"

namespace vp::db {

Statement::Statement(std::shared_ptr<ConnectionState> conn, sqlite3_stmt* stmt, std::string sql,
                     std::vector<std::string> writes, bool cached)
    : _conn(std::move(conn)), _stmt(stmt), _sql(std::move(sql)), _writes(std::move(writes)),
      _cached(cached) {}

Statement::~Statement() { _release(); }

Statement::Statement(Statement&& o) noexcept
    : _conn(std::move(o._conn)), _stmt(std::exchange(o._stmt, nullptr)), _sql(std::move(o._sql)),
      _writes(std::move(o._writes)), _cached(o._cached), _marked(o._marked) {}

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    _release();
    _conn = std::move(o._conn);
    _stmt = std::exchange(o._stmt, nullptr);
    _sql = std::move(o._sql);
    _writes = std::move(o._writes);
    _cached = o._cached;
    _marked = o._marked;
  }
  return *this;
}

void Statement::_release() {
  if (!_stmt) return;
  std::lock_guard lock(_conn->mutex);
  // The cache is capped: SQL built with variable IN lists would otherwise grow it forever.
  if (_cached && _conn->db && _conn->cache.size() < 512) {
    sqlite3_reset(_stmt);
    sqlite3_clear_bindings(_stmt);
    _conn->cache.emplace(std::move(_sql), ConnectionState::Cached{_stmt, std::move(_writes)});
  } else {
    _conn->forget(_stmt);
    sqlite3_finalize(_stmt);
  }
  _stmt = nullptr;
}

namespace {
void check(ConnectionState& c, sqlite3_stmt* stmt, int rc, const std::string& sql) {
  (void)stmt;
  if (rc != SQLITE_OK) c.fail(rc, sql);
}
}  // namespace

void Statement::bindNull(int i) {
  std::lock_guard lock(_conn->mutex);
  check(*_conn, _stmt, sqlite3_bind_null(_stmt, i), _sql);
}
void Statement::bindInt64(int i, int64_t v) {
  std::lock_guard lock(_conn->mutex);
  check(*_conn, _stmt, sqlite3_bind_int64(_stmt, i, v), _sql);
}
void Statement::bindDouble(int i, double v) {
  std::lock_guard lock(_conn->mutex);
  check(*_conn, _stmt, sqlite3_bind_double(_stmt, i, v), _sql);
}
void Statement::bindText(int i, std::string_view v) {
  std::lock_guard lock(_conn->mutex);
  check(*_conn, _stmt,
        sqlite3_bind_text64(_stmt, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8), _sql);
}
void Statement::bindBlob(int i, const void* data, size_t size) {
  std::lock_guard lock(_conn->mutex);
  // A zero-length blob is still a blob, not NULL.
  static const uint8_t empty = 0;
  check(*_conn, _stmt, sqlite3_bind_blob64(_stmt, i, size ? data : &empty, size, SQLITE_TRANSIENT),
        _sql);
}
void Statement::clearBindings() {
  std::lock_guard lock(_conn->mutex);
  sqlite3_clear_bindings(_stmt);
}

bool Statement::step() {
  bool notifyNow = false;
  bool row;
  {
    std::lock_guard lock(_conn->mutex);
    _conn->ensureOpen();
    int rc = sqlite3_step(_stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      sqlite3_reset(_stmt);
      _conn->fail(rc, _sql);
    }
    row = rc == SQLITE_ROW;
    if (!_marked) {
      _marked = true;
      notifyNow = _conn->tag(_writes, _stmt);
    }
  }
  if (notifyNow) _conn->notify(std::set<std::string>(_writes.begin(), _writes.end()));
  return row;
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  std::lock_guard lock(_conn->mutex);
  sqlite3_reset(_stmt);
  _marked = false;
}

int64_t Statement::columnInt(int i) { return sqlite3_column_int64(_stmt, i); }
double Statement::columnDouble(int i) { return sqlite3_column_double(_stmt, i); }
std::string Statement::columnText(int i) {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, i));
  if (!p) return {};
  return std::string(p, static_cast<size_t>(sqlite3_column_bytes(_stmt, i)));
}
std::string_view Statement::columnTextView(int i) {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, i));
  if (!p) return {};
  return std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(_stmt, i)));
}
std::vector<uint8_t> Statement::columnBlob(int i) {
  auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(_stmt, i));
  if (!p) return {};
  return std::vector<uint8_t>(p, p + sqlite3_column_bytes(_stmt, i));
}
bool Statement::columnIsNull(int i) { return sqlite3_column_type(_stmt, i) == SQLITE_NULL; }
std::optional<int64_t> Statement::columnOptInt(int i) {
  if (columnIsNull(i)) return std::nullopt;
  return columnInt(i);
}
std::optional<double> Statement::columnOptDouble(int i) {
  if (columnIsNull(i)) return std::nullopt;
  return columnDouble(i);
}
std::optional<std::string> Statement::columnOptText(int i) {
  if (columnIsNull(i)) return std::nullopt;
  return columnText(i);
}
int Statement::columnCount() { return sqlite3_column_count(_stmt); }
std::string Statement::columnName(int i) {
  const char* n = sqlite3_column_name(_stmt, i);
  return n ? n : "";
}

}  // namespace vp::db
