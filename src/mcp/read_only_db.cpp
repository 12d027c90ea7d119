#include "mcp/read_only_db.h"

#include <sqlite3.h>

#include <QByteArray>
#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "data/database/app_database.h"
#include "data/database/connection.h"  // SqlError
#include "data/database/table.h"
#include "data/database/tables/all_tables.h"
#include "domain/utils/unicode.h"
#include "mcp/bounded_functions.h"
#include "mcp/tools/answer_size.h"
#include "services/app_paths.h"

namespace vp::mcp {

namespace {

constexpr int kMaxSqlBytes = 2 * 1024 * 1024;
constexpr int kMaxCompoundSelects = 64;
constexpr int kMaxExpressionDepth = 200;
constexpr int kMaxFunctionArguments = 64;
constexpr int kMaxProgramSteps = 250'000;

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "table.column" in lower case for every column a table declares secret.
const std::set<std::string>& secretColumns() {
  static const std::set<std::string> columns = [] {
    std::set<std::string> out;
    for (const db::TableCore* table : db::allTables())
      for (const auto& spec : table->columnSpecs())
        if (spec.secret) out.insert(lowerAscii(table->name() + "." + spec.name));
    return out;
  }();
  return columns;
}

// Pragmas that a SELECT over their table-valued form (pragma_table_info(...)) compiles
// behind the scenes; each only describes the schema.
bool isSchemaPragma(std::string_view name) {
  static const std::set<std::string, std::less<>> pragmas = {
      "table_info", "table_xinfo", "table_list", "index_list", "index_info", "index_xinfo",
      "foreign_key_list"};
  return pragmas.count(lowerAscii(name)) > 0;
}

// The functions a statement may call: each ends in time linear in its arguments, which
// SQLite's length limit bounds, or stops at the deadline itself (the replacements in
// bounded_functions). Anything else is refused by name: fts3_tokenizer (which hands out a
// code address), json_patch (quadratic in its objects, one call ran a minute past the
// deadline), load_extension and the like.
bool isBoundedFunction(std::string_view name) {
  static const std::set<std::string, std::less<>> functions = {
      // core scalars
      "abs", "char", "coalesce", "concat", "concat_ws", "format", "glob", "hex", "ifnull", "iif", "instr",
      "length", "like", "likelihood", "likely", "lower", "ltrim", "max", "min", "nullif", "octet_length",
      "printf", "quote", "random", "randomblob", "replace", "round", "rtrim", "sign", "soundex", "substr",
      "substring", "trim", "typeof", "unhex", "unicode", "unlikely", "upper", "zeroblob", "sqlite_version",
      // dates and times
      "date", "time", "datetime", "julianday", "unixepoch", "strftime", "timediff", "current_date",
      "current_time", "current_timestamp",
      // aggregates
      "avg", "count", "group_concat", "string_agg", "sum", "total",
      // windows
      "row_number", "rank", "dense_rank", "percent_rank", "cume_dist", "ntile", "lag", "lead", "first_value",
      "last_value", "nth_value",
      // maths
      "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh", "degrees",
      "exp", "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians", "sin", "sinh",
      "sqrt", "tan", "tanh", "trunc",
      // JSON reads and builds (each a pass over its text per argument)
      "json", "json_array", "json_array_length", "json_extract", "->", "->>", "json_insert", "json_object",
      "json_quote", "json_remove", "json_replace", "json_set", "json_type", "json_valid", "json_group_array",
      "json_group_object", "json_error_position"};
  return functions.count(lowerAscii(name)) > 0;
}

int authorize(void*, int action, const char* a1, const char* a2, const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    case SQLITE_READ:
      // A secret column reads as NULL wherever the statement names it.
      if (a1 && a2 && secretColumns().count(lowerAscii(std::string(a1) + "." + a2))) return SQLITE_IGNORE;
      return SQLITE_OK;
    case SQLITE_FUNCTION:
      return a2 && isBoundedFunction(a2) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA:
      return a1 && isSchemaPragma(a1) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_UPDATE:
      // The first use of a pragma's table-valued form asks this of the schema table while
      // it sets the form up; nothing is written (the file is open read-only and
      // query_only is on, so any real write still fails in the engine).
      return a1 && lowerAscii(a1) == "sqlite_master" ? SQLITE_OK : SQLITE_DENY;
    default:
      return SQLITE_DENY;
  }
}

[[noreturn]] void failWith(sqlite3* h, int rc) {
  const int code = h ? sqlite3_extended_errcode(h) : rc;
  const std::string message = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
  throw db::SqlError(code ? code : rc, "SQLite error " + std::to_string(code ? code : rc) + ": " + message);
}

Json cellOf(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(st, i);
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, i)));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
      const int n = sqlite3_column_bytes(st, i);
      return "base64:" + QByteArray::fromRawData(p ? p : "", n).toBase64().toStdString();
    }
    default:
      return nullptr;
  }
}

}  // namespace

// One connection and the deadline of the statement it runs.
struct ReadOnlyDb::Handle {
  sqlite3* db = nullptr;
  QueryDeadline deadline;
  uint64_t generation = 0;
  ~Handle() {
    if (db) sqlite3_close_v2(db);
  }
  static int onProgress(void* self) { return static_cast<Handle*>(self)->deadline.passed() ? 1 : 0; }
};

ReadOnlyDb::PathResolver ReadOnlyDb::appDatabaseFile() {
  return [] { return std::filesystem::path(AppPaths::dbDirectory("vorn_plix")) / db::AppDatabase::kFileName; };
}

ReadOnlyDb::ReadOnlyDb() : ReadOnlyDb(appDatabaseFile()) {}

ReadOnlyDb::ReadOnlyDb(PathResolver path, Options options) : _path(std::move(path)), _options(options) {}

ReadOnlyDb::~ReadOnlyDb() {
  dispose();
  // Statements still running end at their (now passed) deadline.
  std::unique_lock lock(_mutex);
  _freed.wait(lock, [this] { return _busy.empty(); });
}

std::string ReadOnlyDb::validate(std::string_view sql) {
  // Trailing semicolons and the blanks among them go. ASCII ones are cut from the end in
  // one pass; only a Unicode blank among them needs another trim.
  auto [start, end] = trimmedUtf8Span(sql);
  while (end > start && sql[end - 1] == ';') {
    while (end > start && (sql[end - 1] == ';' || std::isspace(static_cast<unsigned char>(sql[end - 1])))) --end;
    end = start + trimmedUtf8Span(sql.substr(start, end - start)).second;
  }
  std::string text(sql.substr(start, end - start));
  if (text.empty()) throw ReadOnlyQueryException("Empty query.");
  if (text.find(';') != std::string::npos)
    throw ReadOnlyQueryException("Only a single SELECT statement is allowed (no statement chaining).");
  size_t n = 0;
  while (n < text.size() && std::isalpha(static_cast<unsigned char>(text[n]))) ++n;
  const std::string first = lowerAscii(std::string_view(text).substr(0, n));
  if (first != "select" && first != "with")
    throw ReadOnlyQueryException(
        "Only read-only queries are allowed: the statement must start with SELECT or WITH. Writes and schema "
        "changes are blocked.");
  return text;
}

ReadOnlyDb::Handle* ReadOnlyDb::_openHandle() {
  const std::string path = _path().string();
  auto handle = std::make_unique<Handle>();
  sqlite3*& h = handle->db;
  int rc = sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
  auto fail = [&](int code) {
    const std::string message = h ? sqlite3_errmsg(h) : sqlite3_errstr(code);
    throw db::SqlError(code, "Cannot open database " + path + ": " + message);
  };
  if (rc != SQLITE_OK) fail(rc);
  sqlite3_extended_result_codes(h, 1);
  if ((rc = sqlite3_exec(h, "PRAGMA query_only = ON;", nullptr, nullptr, nullptr)) != SQLITE_OK) fail(rc);
  const std::string busy = "PRAGMA busy_timeout = " + std::to_string(_options.busyTimeoutMs) + ";";
  if ((rc = sqlite3_exec(h, busy.c_str(), nullptr, nullptr, nullptr)) != SQLITE_OK) fail(rc);
  sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  // Every value, row and program the engine builds for one statement stays small: a row
  // holds at most maxColumns values of at most maxValueBytes each, however it is computed.
  sqlite3_limit(h, SQLITE_LIMIT_LENGTH, _options.maxValueBytes);
  sqlite3_limit(h, SQLITE_LIMIT_COLUMN, _options.maxColumns);
  sqlite3_limit(h, SQLITE_LIMIT_SQL_LENGTH, kMaxSqlBytes);
  sqlite3_limit(h, SQLITE_LIMIT_COMPOUND_SELECT, kMaxCompoundSelects);
  sqlite3_limit(h, SQLITE_LIMIT_EXPR_DEPTH, kMaxExpressionDepth);
  sqlite3_limit(h, SQLITE_LIMIT_FUNCTION_ARG, kMaxFunctionArguments);
  sqlite3_limit(h, SQLITE_LIMIT_VDBE_OP, kMaxProgramSteps);
  sqlite3_limit(h, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_limit(h, SQLITE_LIMIT_VARIABLE_NUMBER, 0);
  registerBoundedFunctions(h, &handle->deadline);
  // Last: from here on the connection compiles nothing but reads.
  sqlite3_set_authorizer(h, authorize, nullptr);
  sqlite3_progress_handler(h, 1000, &Handle::onProgress, handle.get());
  return handle.release();
}

ReadOnlyDb::Handle* ReadOnlyDb::_acquire() {
  std::unique_lock lock(_mutex);
  const auto most = static_cast<size_t>(std::max(1, _options.maxConnections));
  _freed.wait(lock, [&] { return !_idle.empty() || _idle.size() + _busy.size() < most; });
  Handle* handle = nullptr;
  if (!_idle.empty()) {
    handle = _idle.back();
    _idle.pop_back();
  } else {
    // Opened outside the lock: the folder may still be moving.
    const uint64_t generation = _generation;
    _busy.push_back(nullptr);  // holds the place
    lock.unlock();
    try {
      handle = _openHandle();
    } catch (...) {
      lock.lock();
      _busy.erase(std::find(_busy.begin(), _busy.end(), nullptr));
      _freed.notify_one();
      throw;
    }
    handle->generation = generation;
    lock.lock();
    *std::find(_busy.begin(), _busy.end(), nullptr) = handle;
    return handle;
  }
  _busy.push_back(handle);
  return handle;
}

void ReadOnlyDb::_release(Handle* handle) {
  std::unique_ptr<Handle> closing;
  {
    std::lock_guard lock(_mutex);
    std::erase(_busy, handle);
    if (handle->generation == _generation) {
      _idle.push_back(handle);
    } else {
      closing.reset(handle);
    }
  }
  _freed.notify_all();
}

namespace {

// The bytes a cell takes sent (see answer_size.h), read before it is copied out: for a
// text its bytes are walked in place, a blob's size is known from its length alone.
size_t sentCellBytes(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      return sentStringSize(std::string_view(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, i))));
    }
    case SQLITE_BLOB:
      // \"base64:...\"
      return (static_cast<size_t>(sqlite3_column_bytes(st, i)) + 2) / 3 * 4 + 11;
    case SQLITE_NULL:
      return 4;
    default:
      return 24;  // the longest a 64-bit integer or a double is written
  }
}

}  // namespace

ReadOnlyQueryResult ReadOnlyDb::run(const std::string& sql, int maxRows) {
  const std::string text = validate(sql);
  const size_t limit = static_cast<size_t>(std::max(1, maxRows));
  Handle* handle = _acquire();
  struct Back {
    ReadOnlyDb* self;
    Handle* handle;
    ~Back() { self->_release(handle); }
  } back{this, handle};
  sqlite3* h = handle->db;
  handle->deadline.at = std::chrono::steady_clock::now() + _options.deadline;
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(h, text.data(), static_cast<int>(text.size()), &raw, nullptr);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
  if (rc != SQLITE_OK) failWith(h, rc);
  if (!st) throw db::SqlError(SQLITE_MISUSE, "Empty SQL statement");

  ReadOnlyQueryResult result;
  const int columns = sqlite3_column_count(st.get());
  const size_t budget = textBudget(_options.maxAnswerBytes);
  // {\"columns\":[...],\"rowCount\":N,\"truncated\":false,\"rows\":[...]}
  size_t bytes = 80;
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(st.get(), i);
    result.columns.emplace_back(name ? name : "");
    bytes += sentStringSize(result.columns.back()) + 1;
  }
  // One row past the cap tells whether there were more; the engine stops there.
  for (;;) {
    const int step = sqlite3_step(st.get());
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) failWith(h, step);
    if (result.rows.size() == limit) {
      result.truncated = true;
      break;
    }
    // The answer stops before the row that would take it past its size, as sent.
    size_t rowBytes = 3;
    for (int i = 0; i < columns && bytes + rowBytes <= budget; ++i) rowBytes += sentCellBytes(st.get(), i) + 1;
    if (bytes + rowBytes > budget) {
      result.truncated = true;
      break;
    }
    bytes += rowBytes;
    std::vector<Json> row;
    row.reserve(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) row.push_back(cellOf(st.get(), i));
    result.rows.push_back(std::move(row));
  }
  return result;
}

void ReadOnlyDb::dispose() {
  std::vector<Handle*> idle;
  {
    std::lock_guard lock(_mutex);
    ++_generation;
    idle.swap(_idle);
    for (Handle* h : _busy)
      if (h) h->deadline.cancelled = true;
  }
  for (Handle* h : idle) delete h;
}

bool ReadOnlyDb::isOpen() {
  std::lock_guard lock(_mutex);
  return !_idle.empty() || !_busy.empty();
}

}  // namespace vp::mcp
