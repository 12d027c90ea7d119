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
#include "services/app_paths.h"

namespace vp::mcp {

namespace {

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
      return a2 && lowerAscii(a2) == "load_extension" ? SQLITE_DENY : SQLITE_OK;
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

// The progress handler's view of the running call.
struct ReadOnlyDb::Guard {
  std::chrono::steady_clock::time_point deadline;
  static int onProgress(void* self) {
    return std::chrono::steady_clock::now() > static_cast<Guard*>(self)->deadline ? 1 : 0;
  }
};

ReadOnlyDb::ReadOnlyDb()
    : ReadOnlyDb([] {
        return std::filesystem::path(AppPaths::dbDirectory("vorn_plix")) / db::AppDatabase::kFileName;
      }) {}

ReadOnlyDb::ReadOnlyDb(PathResolver path, Options options)
    : _path(std::move(path)), _options(options), _guard(std::make_unique<Guard>()) {}

ReadOnlyDb::~ReadOnlyDb() { dispose(); }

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

void ReadOnlyDb::_ensure() {
  if (_conn) return;
  const std::string path = _path().string();
  sqlite3* h = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
  auto fail = [&](int code) {
    const std::string message = h ? sqlite3_errmsg(h) : sqlite3_errstr(code);
    if (h) sqlite3_close_v2(h);
    throw db::SqlError(code, "Cannot open database " + path + ": " + message);
  };
  if (rc != SQLITE_OK) fail(rc);
  sqlite3_extended_result_codes(h, 1);
  if ((rc = sqlite3_exec(h, "PRAGMA query_only = ON;", nullptr, nullptr, nullptr)) != SQLITE_OK) fail(rc);
  const std::string busy = "PRAGMA busy_timeout = " + std::to_string(_options.busyTimeoutMs) + ";";
  if ((rc = sqlite3_exec(h, busy.c_str(), nullptr, nullptr, nullptr)) != SQLITE_OK) fail(rc);
  sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_limit(h, SQLITE_LIMIT_LENGTH, _options.maxValueBytes);
  // Last: from here on the connection compiles nothing but reads.
  sqlite3_set_authorizer(h, authorize, nullptr);
  sqlite3_progress_handler(h, 1000, &Guard::onProgress, _guard.get());
  _conn = h;
}

ReadOnlyQueryResult ReadOnlyDb::run(const std::string& sql, int maxRows) {
  const std::string text = validate(sql);
  const size_t limit = static_cast<size_t>(std::max(1, maxRows));
  std::lock_guard lock(_mutex);
  _ensure();
  sqlite3* h = _conn;
  _guard->deadline = std::chrono::steady_clock::now() + _options.deadline;
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(h, text.data(), static_cast<int>(text.size()), &raw, nullptr);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
  if (rc != SQLITE_OK) failWith(h, rc);
  if (!st) throw db::SqlError(SQLITE_MISUSE, "Empty SQL statement");

  ReadOnlyQueryResult result;
  const int columns = sqlite3_column_count(st.get());
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(st.get(), i);
    result.columns.emplace_back(name ? name : "");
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
    std::vector<Json> row;
    row.reserve(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) row.push_back(cellOf(st.get(), i));
    result.rows.push_back(std::move(row));
  }
  return result;
}

void ReadOnlyDb::dispose() {
  std::lock_guard lock(_mutex);
  if (_conn) sqlite3_close_v2(_conn);
  _conn = nullptr;
}

bool ReadOnlyDb::isOpen() {
  std::lock_guard lock(_mutex);
  return _conn != nullptr;
}

}  // namespace vp::mcp
