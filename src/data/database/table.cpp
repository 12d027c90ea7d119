/*
 * Turns a table's column list into SQL text, and holds the non-template helpers that the typed
 * Table uses to read cells and print rows. A column's position in the list ties the parts
 * together: bit i of a mask, the order of the placeholders, the order of the selected columns and
 * the order of the printed values all follow it. The key columns and the SELECT text are worked
 * out once, at construction. Insert texts are built on first use and kept per set of written
 * columns, under one mutex. Cell parsers return a value or throw InvalidDataError naming table and
 * column.
 */
#include "data/database/table.h"

#include <algorithm>
#include <cctype>

#include "data/database/json_text_reader.h"
#include "domain/utils/log.h"
#include "domain/utils/number_text.h"

namespace vp::db {

namespace detail {

// Underscores are dropped, and only a lower-case letter right after one is raised: "user_id" gives
// "userId", "a_1b" gives "a1b". A leading underscore raises nothing, because `out` is still empty.
std::string snakeToCamel(std::string_view snake) {
  std::string out;
  bool upper = false;
  for (char ch : snake) {
    if (ch == '_') {
      upper = !out.empty();
      continue;
    }
    if (upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    upper = false;
    out += ch;
  }
  return out;
}

// An inner quote is doubled, so a"b becomes "a""b" and stays one identifier.
std::string quoteIdent(std::string_view name) {
  std::string out = "\"";
  for (char ch : name) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

// "... [with T = vp::db::Sheet; ...]" -> "Sheet"
std::string typeNameFromPretty(std::string_view pretty) {
  // Relies on the compiler writing "T = " in the function's signature; without it the name falls
  // back to "Row".
  auto pos = pretty.find("T = ");
  if (pos == std::string_view::npos) return "Row";
  auto rest = pretty.substr(pos + 4);
  auto end = rest.find_first_of(";]");
  rest = rest.substr(0, end);
  auto colon = rest.rfind("::");
  if (colon != std::string_view::npos) rest = rest.substr(colon + 2);
  return std::string(rest);
}

void throwNullValue(const std::string& table, const ColumnSpec& spec) {
  throw InvalidDataError("Invalid data: " + table + "." + spec.name +
                         " is NULL but the column is required");
}

// The object check applies only to columns marked jsonObject; elsewhere an array or a bare number
// passes too.
Json parseJsonCell(std::string_view text, const std::string& table, const ColumnSpec& spec) {
  auto parsed = readJsonText(text);
  if (!parsed) {
    throw InvalidDataError("Invalid data: " + table + "." + spec.name + " does not hold JSON");
  }
  if (spec.jsonObject && !parsed->is_object()) {
    throw InvalidDataError("Invalid data: " + table + "." + spec.name +
                           " does not hold a JSON object");
  }
  return std::move(*parsed);
}

TradeCells parseCellsColumn(std::string_view text, const std::string& table, const ColumnSpec& spec) {
  if (auto cells = readTradeCellsText(text)) return std::move(*cells);
  // Not an object the fast reader takes: the general reader says what it is instead.
  return TradeCells(parseJsonCell(text, table, spec));
}

std::string blobText(const std::vector<uint8_t>& v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += ", ";
    // to_string widens the byte to int, so it prints as a number: bytes 1 and 255 give "[1, 255]",
    // an empty blob "[]".
    out += std::to_string(v[i]);
  }
  return out + "]";
}

std::string doubleCellText(double v) { return doubleText(v); }
std::string maskText(const std::string& v) { return maskSecret(v); }

}  // namespace detail

std::string ColumnSpec::definitionSql() const {
  std::string sql = detail::quoteIdent(name) + " " + sqlType;
  if (!nullable) sql += " NOT NULL";
  // autoIncrement counts only together with primaryKey, which Column::autoIncrement sets as well.
  if (primaryKey) sql += autoIncrement ? " PRIMARY KEY AUTOINCREMENT" : " PRIMARY KEY";
  if (unique) sql += " UNIQUE";
  if (defaultSql) sql += " DEFAULT " + *defaultSql;
  // A nullable bool may still hold NULL: NULL IN (0, 1) is NULL, and SQLite lets a CHECK pass
  // unless it is false.
  if (isBool) sql += " CHECK (" + detail::quoteIdent(name) + " IN (0, 1))";
  if (!check.empty()) sql += " CHECK (" + check + ")";
  if (!references.empty()) sql += " REFERENCES " + references;
  return sql;
}

namespace {

// Column names inside "PRIMARY KEY (a, b)".
std::vector<std::string> primaryKeyOf(const std::string& constraint) {
  std::vector<std::string> names;
  std::string upper;
  // Upper-casing byte by byte keeps the length, so a position found in `upper` is also valid in
  // `constraint`. The names are then cut from the original text, with their case intact.
  for (char ch : constraint) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto at = upper.find("PRIMARY KEY");
  if (at == std::string::npos) return names;
  auto open = constraint.find('(', at);
  auto close = constraint.find(')', open);
  if (open == std::string::npos || close == std::string::npos) return names;
  std::string inner = constraint.substr(open + 1, close - open - 1);
  std::string current;
  auto flush = [&] {
    std::string t;
    for (char ch : current) {
      if (ch != ' ' && ch != '"' && ch != '\t') t += ch;
    }
    if (!t.empty()) names.push_back(t);
    current.clear();
  };
  for (char ch : inner) {
    if (ch == ',') flush();
    else current += ch;
  }
  // The last name has no comma after it, so it is added here.
  flush();
  return names;
}

}  // namespace

TableCore::TableCore(std::string name, std::string rowClass, std::string companionClass,
                     std::vector<ColumnSpec> specs, std::vector<std::string> constraints)
    : _name(std::move(name)), _rowClass(std::move(rowClass)),
      _companionClass(std::move(companionClass)), _specs(std::move(specs)),
      _constraints(std::move(constraints)) {
  // Masks are uint64_t with one bit per column, so a 65th column would have no bit.
  if (_specs.empty() || _specs.size() > 64) {
    throw std::logic_error("table " + _name + " must have 1 to 64 columns");
  }
  for (const auto& s : _specs) {
    if (s.primaryKey) _primaryKey.push_back(s.name);
  }
  // Keys flagged on columns win; only without them does the first constraint that yields key names
  // supply the key, which may span several columns.
  if (_primaryKey.empty()) {
    for (const auto& c : _constraints) {
      auto names = primaryKeyOf(c);
      if (!names.empty()) {
        _primaryKey = names;
        break;
      }
    }
  }
  _selectSql = "SELECT " + selectColumnsSql("") + " FROM " + detail::quoteIdent(_name);
}

std::vector<std::string> TableCore::columnNames() const {
  std::vector<std::string> names;
  for (const auto& s : _specs) names.push_back(s.name);
  return names;
}

std::string TableCore::createSql() const {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + detail::quoteIdent(_name) + " (";
  bool first = true;
  for (const auto& s : _specs) {
    if (!first) sql += ", ";
    first = false;
    sql += s.definitionSql();
  }
  for (const auto& c : _constraints) sql += ", " + c;
  return sql + ")";
}

// Columns come in declaration order because readRow reads them by position. The prefix goes in
// unquoted.
std::string TableCore::selectColumnsSql(const std::string& prefix) const {
  std::string sql;
  for (size_t i = 0; i < _specs.size(); ++i) {
    if (i) sql += ", ";
    if (!prefix.empty()) sql += prefix + ".";
    sql += detail::quoteIdent(_specs[i].name);
  }
  return sql;
}

// Callers keep the returned reference after the lock is gone. That holds because map entries do
// not move and none is erased. insertBatch asks for powers of two from 2 to 64, so 100 equal rows
// use the texts for 64, 32 and 4.
const std::string& TableCore::insertBatchSql(uint64_t mask, size_t rows) const {
  std::lock_guard lock(_cacheMutex);
  const auto key = std::make_pair(mask, rows);
  auto it = _batchCache.find(key);
  if (it != _batchCache.end()) return it->second;
  std::string cols, marks;
  for (size_t i = 0; i < _specs.size(); ++i) {
    if (!(mask & (uint64_t{1} << i))) continue;
    cols += (cols.empty() ? "" : ", ") + detail::quoteIdent(_specs[i].name);
    marks += marks.empty() ? "?" : ", ?";
  }
  std::string sql = "INSERT INTO " + detail::quoteIdent(_name) + " (" + cols + ") VALUES ";
  for (size_t r = 0; r < rows; ++r) sql += (r ? ", (" : "(") + marks + ")";
  return _batchCache.emplace(key, std::move(sql)).first->second;
}

// As with the batch texts, the reference outlives the lock: a rehash of the unordered_map leaves
// its elements in place.
const std::string& TableCore::insertSql(InsertMode mode, uint64_t mask) const {
  std::lock_guard lock(_cacheMutex);
  // One map per mode; the array's four slots match the four InsertMode values.
  auto& cache = _insertCache[static_cast<int>(mode)];
  auto it = cache.find(mask);
  if (it != cache.end()) return it->second;

  std::string verb = "INSERT";
  if (mode == InsertMode::orReplace) verb = "INSERT OR REPLACE";
  if (mode == InsertMode::orIgnore) verb = "INSERT OR IGNORE";
  std::string sql = verb + " INTO " + detail::quoteIdent(_name);
  std::string cols, marks, updates;
  for (size_t i = 0; i < _specs.size(); ++i) {
    if (!(mask & (uint64_t{1} << i))) continue;
    if (!cols.empty()) {
      cols += ", ";
      marks += ", ";
    }
    std::string q = detail::quoteIdent(_specs[i].name);
    cols += q;
    marks += "?";
    // Key columns stay out of the SET list, since they are what the conflict matched on.
    if (!_specs[i].primaryKey &&
        std::find(_primaryKey.begin(), _primaryKey.end(), _specs[i].name) == _primaryKey.end()) {
      if (!updates.empty()) updates += ", ";
      updates += q + " = excluded." + q;
    }
  }
  // An empty column list is not valid SQL, so a row with no present values takes this form.
  if (cols.empty()) {
    sql += " DEFAULT VALUES";
  } else {
    sql += " (" + cols + ") VALUES (" + marks + ")";
  }
  if (mode == InsertMode::upsert) {
    if (_primaryKey.empty()) throw std::logic_error("upsert needs a primary key on " + _name);
    if (cols.empty()) throw std::logic_error("upsert needs values for " + _name);
    std::string keys;
    for (const auto& k : _primaryKey) keys += (keys.empty() ? "" : ", ") + detail::quoteIdent(k);
    // With key (id) and columns id and name, this ends in DO UPDATE SET "name" = excluded."name".
    // With id alone nothing is left to set, so an existing row is kept as it is.
    sql += " ON CONFLICT (" + keys + ") DO " + (updates.empty() ? "NOTHING" : "UPDATE SET " + updates);
  }
  return cache.emplace(mask, std::move(sql)).first->second;
}

// Value placeholders precede those of whereSql, the order in which Table::update binds them. The
// mask must not be 0, or SET would be empty; update returns before that.
std::string TableCore::updateSql(uint64_t mask, const std::string& whereSql) const {
  std::string sql = "UPDATE " + detail::quoteIdent(_name) + " SET ";
  bool first = true;
  for (size_t i = 0; i < _specs.size(); ++i) {
    if (!(mask & (uint64_t{1} << i))) continue;
    if (!first) sql += ", ";
    first = false;
    sql += detail::quoteIdent(_specs[i].name) + " = ?";
  }
  if (!whereSql.empty()) sql += " WHERE " + whereSql;
  return sql;
}

void TableCore::throwMissing(const std::vector<std::string>& fields) const {
  std::string text;
  for (const auto& f : fields) {
    if (!text.empty()) text += "; ";
    text += f + ": This value was required, but isn't present";
  }
  throw InvalidDataError("Invalid data: " + _companionClass + " cannot be inserted into " + _name +
                         ": " + text);
}

// `values` must hold one text per column, in column order, as it is indexed without a check.
std::string TableCore::textForm(const std::string& cls, const std::vector<std::string>& values,
                                bool withRowId) const {
  std::string out = cls + "(";
  for (size_t i = 0; i < _specs.size(); ++i) {
    if (i) out += ", ";
    out += _specs[i].fieldName + ": " + values[i];
  }
  if (withRowId) {
    bool hasRowIdAlias = false;
    // In SQLite an AUTOINCREMENT column is the rowid itself, so a separate rowid entry is added
    // only when there is none.
    for (const auto& s : _specs) hasRowIdAlias = hasRowIdAlias || s.autoIncrement;
    if (!hasRowIdAlias) out += ", rowid: Value.absent()";
  }
  return out + ")";
}

}  // namespace vp::db
