#include "data/database/statement.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "data/database/connection_state.h"

namespace vp::db {

namespace {
// Idle statements kept per text: more are only needed while that many are in use at once.
constexpr size_t kMaxIdlePerText = 4;

// Text that compact JSON writes as it is: printable ASCII but the quote and the backslash.
// Anything else (escapes, other bytes, which may be invalid UTF-8) is left to the library.
bool plainJsonText(std::string_view s) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  auto hasZeroByte = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  size_t i = 0;
  // Eight bytes at a time: a byte at or above 0x80, below 0x20, a quote or a backslash.
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, s.data() + i, 8);
    if ((x & kHigh) || ((x - 0x20 * kOnes) & ~x & kHigh) || hasZeroByte(x ^ ('"' * kOnes)) ||
        hasZeroByte(x ^ ('\\' * kOnes)))
      return false;
  }
  for (; i < s.size(); ++i) {
    const auto u = static_cast<unsigned char>(s[i]);
    if (u < 0x20 || u > 0x7f || u == '"' || u == '\\') return false;
  }
  return true;
}

// Appends `text` quoted when compact JSON writes it as it is; otherwise appends nothing and
// answers false, leaving it to the library.
bool appendPlain(std::string_view text, std::string& buffer) {
  if (!plainJsonText(text)) return false;
  buffer += '"';
  buffer += text;
  buffer += '"';
  return true;
}

// Objects, arrays and plain strings written directly, every other value by the library's
// serializer (which appends to the same buffer): the text is the library's, byte for byte,
// without its per-byte escaping pass over every cell.
void appendCompactJson(const Json& v, nlohmann::detail::serializer<Json>& out, std::string& buffer) {
  switch (v.type()) {
    case Json::value_t::object: {
      buffer += '{';
      bool first = true;
      // The object itself, in its kept order, without the library's checked iterators.
      for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) {
        if (!first) buffer += ',';
        first = false;
        if (!appendPlain(key, buffer)) out.dump(Json(key), false, false, 0);
        buffer += ':';
        appendCompactJson(value, out, buffer);
      }
      buffer += '}';
      return;
    }
    case Json::value_t::array: {
      buffer += '[';
      bool first = true;
      for (const Json& item : v.get_ref<const Json::array_t&>()) {
        if (!first) buffer += ',';
        first = false;
        appendCompactJson(item, out, buffer);
      }
      buffer += ']';
      return;
    }
    case Json::value_t::string:
      if (!appendPlain(v.get_ref<const std::string&>(), buffer)) out.dump(v, false, false, 0);
      return;
    default:
      out.dump(v, false, false, 0);
      return;
  }
}
}  // namespace

Statement::Statement(std::shared_ptr<ConnectionState> conn, sqlite3_stmt* stmt, StatementSlot* slot,
                     std::unique_ptr<StatementSlot> own)
    : _conn(std::move(conn)), _stmt(stmt), _slot(own ? own.get() : slot), _own(std::move(own)) {}

Statement::~Statement() { _release(); }

Statement::Statement(Statement&& o) noexcept
    : _conn(std::move(o._conn)), _stmt(std::exchange(o._stmt, nullptr)), _slot(std::exchange(o._slot, nullptr)),
      _own(std::move(o._own)), _marked(o._marked), _borrows(o._borrows) {}

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    _release();
    _conn = std::move(o._conn);
    _stmt = std::exchange(o._stmt, nullptr);
    _slot = std::exchange(o._slot, nullptr);
    _own = std::move(o._own);
    _marked = o._marked;
    _borrows = o._borrows;
  }
  return *this;
}

const std::string& Statement::sql() const {
  static const std::string none;
  return _slot ? _slot->sql : none;
}

void Statement::_release() {
  if (!_stmt) return;
  std::lock_guard lock(_conn->mutex);
  if (!_own && _conn->db && _slot->idle.size() < kMaxIdlePerText) {
    sqlite3_reset(_stmt);
    // Borrowed text would dangle once its owner goes.
    if (!_slot->keepsBindings || _borrows) sqlite3_clear_bindings(_stmt);
    _slot->idle.push_back(_stmt);
  } else {
    sqlite3_finalize(_stmt);
  }
  _stmt = nullptr;
  _borrows = false;
}

void Statement::_fail(int rc) {
  std::lock_guard lock(_conn->mutex);
  _conn->fail(rc, sql());
}

// The connection is opened without SQLite's own per-call lock, so every call on a statement
// takes ours (a statement is used by one thread at a time, but others may use the
// connection). Re-taking it on the thread that holds it costs no atomic operation.
template <class F>
void Statement::_bound(F&& bind) {
  if (_bindRuns > 0) {
    bind();
    return;
  }
  std::lock_guard lock(_conn->mutex);
  bind();
}

Statement::BindRun::BindRun(Statement& st) : _st(st), _lock(st._conn->mutex) { ++_st._bindRuns; }
Statement::BindRun::~BindRun() { --_st._bindRuns; }

void Statement::bindNull(int i) {
  _bound([&] {
    if (int rc = sqlite3_bind_null(_stmt, i); rc != SQLITE_OK) _fail(rc);
  });
}
void Statement::bindInt64(int i, int64_t v) {
  _bound([&] {
    if (int rc = sqlite3_bind_int64(_stmt, i, v); rc != SQLITE_OK) _fail(rc);
  });
}
void Statement::bindDouble(int i, double v) {
  _bound([&] {
    if (int rc = sqlite3_bind_double(_stmt, i, v); rc != SQLITE_OK) _fail(rc);
  });
}
void Statement::bindText(int i, std::string_view v) {
  _bound([&] {
    if (int rc = sqlite3_bind_text64(_stmt, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8); rc != SQLITE_OK)
      _fail(rc);
  });
}
void Statement::bindTextBorrowed(int i, std::string_view v) {
  _bound([&] {
    _borrows = true;
    if (int rc = sqlite3_bind_text64(_stmt, i, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8); rc != SQLITE_OK)
      _fail(rc);
  });
}
void Statement::bindJson(int i, const Json& v) {
  // The same text as toCompactJson, without a fresh string per value.
  thread_local std::string buffer;
  thread_local nlohmann::detail::serializer<Json> out(nlohmann::detail::output_adapter<char, std::string>(buffer),
                                                      ' ', Json::error_handler_t::replace);
  buffer.clear();
  appendCompactJson(v, out, buffer);
  bindText(i, buffer);
}
void Statement::bindBlob(int i, const void* data, size_t size) {
  // A zero-length blob is still a blob, not NULL.
  static const uint8_t empty = 0;
  _bound([&] {
    if (int rc = sqlite3_bind_blob64(_stmt, i, size ? data : &empty, size, SQLITE_TRANSIENT); rc != SQLITE_OK)
      _fail(rc);
  });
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
      _conn->fail(rc, _slot->sql);
    }
    row = rc == SQLITE_ROW;
    if (!_marked) {
      _marked = true;
      notifyNow = _conn->tagWith(_slot->writes, _slot->unseen.empty() || _rowsNamed ? nullptr : &_slot->unseen);
    }
  }
  if (notifyNow) _conn->notify(std::set<std::string>(_slot->writes.begin(), _slot->writes.end()));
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

std::unique_lock<ConnectionMutex> Statement::holdConnection() const {
  return std::unique_lock<ConnectionMutex>(_conn->mutex);
}

int64_t Statement::columnInt(int i) {
  std::lock_guard lock(_conn->mutex);
  return sqlite3_column_int64(_stmt, i);
}
double Statement::columnDouble(int i) {
  std::lock_guard lock(_conn->mutex);
  return sqlite3_column_double(_stmt, i);
}
std::string Statement::columnText(int i) { return std::string(columnTextView(i)); }
std::string_view Statement::columnTextView(int i) {
  std::lock_guard lock(_conn->mutex);
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, i));
  if (!p) return {};
  return std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(_stmt, i)));
}
std::vector<uint8_t> Statement::columnBlob(int i) {
  std::lock_guard lock(_conn->mutex);
  auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(_stmt, i));
  if (!p) return {};
  return std::vector<uint8_t>(p, p + sqlite3_column_bytes(_stmt, i));
}
bool Statement::columnIsNull(int i) {
  std::lock_guard lock(_conn->mutex);
  return sqlite3_column_type(_stmt, i) == SQLITE_NULL;
}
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
int Statement::columnCount() {
  std::lock_guard lock(_conn->mutex);
  return sqlite3_column_count(_stmt);
}
std::string Statement::columnName(int i) {
  std::lock_guard lock(_conn->mutex);
  const char* n = sqlite3_column_name(_stmt, i);
  return n ? n : "";
}

}  // namespace vp::db
