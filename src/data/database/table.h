#pragma once
// One declaration per table: the CREATE TABLE text, the row reader, the companion binder,
// the text form and the JSON form all come from the column list.
//
//   struct Sheet { std::string id; std::optional<std::string> templateId; int64_t createdAt;
//                  bool isArchived; bool operator==(const Sheet&) const = default; };
//   struct SheetsCompanion { Value<std::string> id; Value<std::optional<std::string>> templateId;
//                            Value<int64_t> createdAt; Value<bool> isArchived; };
//
//   const Table<Sheet, SheetsCompanion>& sheetsTable() {
//     static const Table<Sheet, SheetsCompanion> t("sheets", {
//       col("id", &Sheet::id, &SheetsCompanion::id).primaryKey(),
//       col("template_id", &Sheet::templateId, &SheetsCompanion::templateId)
//           .references("table_templates(id)"),
//       col("created_at", &Sheet::createdAt, &SheetsCompanion::createdAt).dateTime(),
//       col("is_archived", &Sheet::isArchived, &SheetsCompanion::isArchived).defaultSql("0"),
//     }, {"UNIQUE (id, template_id)"});
//     return t;
//   }
//
//   sheetsTable().insert(db, companion);                 // only present values are written
//   auto rows = sheetsTable().select(db, "WHERE user_id = ? ORDER BY name", userId);
//   int n = sheetsTable().update(db, changes, "id = ?", id);
//
// Member types: std::string (TEXT), int64_t (INTEGER), double (REAL), bool (INTEGER with
// CHECK (col IN (0, 1))), std::vector<uint8_t> (BLOB), Json (TEXT holding compact JSON,
// a nested value in toJson), TradeCells (as Json, an object; its companion member is Json)
// and std::optional of each (nullable; otherwise NOT NULL). A nullable text may also be a
// SharedText or a CompactText, a nullable Json an OptionalJson.
// Value<T> is std::optional<T>: absent = not written. For a nullable column T is itself
// optional, so "present and NULL" is Value<std::optional<X>>{std::optional<X>{}}.
//
// The row field name (JSON key and text-form label) is the camel-case SQL name unless
// `.fieldName()` says otherwise. `.dateTime()` marks Unix-seconds columns (milliseconds in
// toJson); `.secret()` masks the value in toText and toJson.
//
// Writes are tagged for change notifications by the connection itself. Where-clauses take
// plain `?` placeholders; their binds follow the values.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/database/connection.h"
#include "data/database/copied_row.h"
#include "data/database/statement.h"
#include "domain/utils/compact_text.h"
#include "domain/utils/json.h"
#include "domain/utils/optional_double.h"
#include "domain/utils/optional_int64.h"
#include "domain/utils/rare_fields.h"
#include "domain/utils/shared_text.h"
#include "domain/utils/trade_cells.h"

namespace vp::db {

template <class T>
using Value = std::optional<T>;

// A nullable column set to `v` (which may itself be null), as against left unset.
template <class T>
Value<std::optional<T>> present(const std::optional<T>& v) {
  return Value<std::optional<T>>(std::in_place, v);
}

// An insert that lacks a required value, or a stored row that cannot be read.
class InvalidDataError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct ColumnSpec {
  std::string name;       // SQL name
  std::string fieldName;  // row field: JSON key and text-form label
  std::string sqlType;
  bool nullable = false;
  bool isBool = false;
  bool isJson = false;
  bool primaryKey = false;
  bool autoIncrement = false;
  bool unique = false;
  bool dateTime = false;
  bool secret = false;
  bool jsonObject = false;
  std::optional<std::string> defaultSql;
  std::string references;
  std::string check;

  std::string definitionSql() const;
  // Must an insert carry a value for it?
  bool required() const { return !nullable && !defaultSql && !autoIncrement; }
};

namespace detail {

std::string snakeToCamel(std::string_view snake);
std::string quoteIdent(std::string_view name);
std::string typeNameFromPretty(std::string_view pretty);
template <class T>
std::string typeName() {
  return typeNameFromPretty(__PRETTY_FUNCTION__);
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct BaseOf {
  using type = T;
};
template <class T>
struct BaseOf<std::optional<T>> {
  using type = T;
};
// A nullable text column may be held as a shared text; its companion is an optional string.
template <>
struct IsOptional<SharedText> : std::true_type {};
template <>
struct BaseOf<SharedText> {
  using type = std::string;
};
// Or as a compact text, when few rows share its texts.
template <>
struct IsOptional<CompactText> : std::true_type {};
template <>
struct BaseOf<CompactText> {
  using type = std::string;
};
// A nullable JSON column may be held as an optional JSON of 8 bytes.
template <>
struct IsOptional<OptionalJson> : std::true_type {};
template <>
struct BaseOf<OptionalJson> {
  using type = Json;
};
// So may a nullable real column be held as an optional double of 8 bytes.
template <>
struct IsOptional<OptionalDouble> : std::true_type {};
template <>
struct BaseOf<OptionalDouble> {
  using type = double;
};
// And a nullable integer column as an optional int64 of 8 bytes.
template <>
struct IsOptional<OptionalInt64> : std::true_type {};
template <>
struct BaseOf<OptionalInt64> {
  using type = int64_t;
};
// And a text column whose text most rows share as a shared string.
template <>
struct BaseOf<SharedString> {
  using type = std::string;
};
template <class T>
struct CompanionTypeOf {
  using type = T;
};
template <>
struct CompanionTypeOf<SharedString> {
  using type = std::string;
};
template <>
struct CompanionTypeOf<SharedText> {
  using type = std::optional<std::string>;
};
template <>
struct CompanionTypeOf<CompactText> {
  using type = std::optional<std::string>;
};
template <>
struct CompanionTypeOf<OptionalJson> {
  using type = std::optional<Json>;
};
template <>
struct CompanionTypeOf<OptionalDouble> {
  using type = std::optional<double>;
};
template <>
struct CompanionTypeOf<OptionalInt64> {
  using type = std::optional<int64_t>;
};
template <class T>
using CompanionOf = typename CompanionTypeOf<T>::type;

template <class B>
constexpr bool kSupported = std::is_same_v<B, std::string> || std::is_same_v<B, int64_t> ||
                            std::is_same_v<B, double> || std::is_same_v<B, bool> ||
                            std::is_same_v<B, std::vector<uint8_t>> || std::is_same_v<B, Json> ||
                            std::is_same_v<B, TradeCells>;

template <class B>
const char* sqlTypeOf() {
  if constexpr (std::is_same_v<B, std::string> || std::is_same_v<B, Json> || std::is_same_v<B, TradeCells>)
    return "TEXT";
  else if constexpr (std::is_same_v<B, double>) return "REAL";
  else if constexpr (std::is_same_v<B, std::vector<uint8_t>>) return "BLOB";
  else return "INTEGER";
}

[[noreturn]] void throwNullValue(const std::string& table, const ColumnSpec& spec);
Json parseJsonCell(std::string_view text, const std::string& table, const ColumnSpec& spec);
TradeCells parseCellsColumn(std::string_view text, const std::string& table, const ColumnSpec& spec);
std::string blobText(const std::vector<uint8_t>& v);
std::string doubleCellText(double v);
std::string maskText(const std::string& v);

// S is a Statement or a CopiedRow: both read a column alike.
template <class S>
void readBase(S& st, int i, std::string& out, const std::string&, const ColumnSpec&) {
  out = st.columnText(i);
}
template <class S>
void readBase(S& st, int i, SharedString& out, const std::string&, const ColumnSpec&) {
  out = SharedString(st.columnTextView(i));
}
template <class S>
void readBase(S& st, int i, int64_t& out, const std::string&, const ColumnSpec&) {
  out = st.columnInt(i);
}
template <class S>
void readBase(S& st, int i, double& out, const std::string&, const ColumnSpec&) {
  out = st.columnDouble(i);
}
template <class S>
void readBase(S& st, int i, bool& out, const std::string&, const ColumnSpec&) {
  out = st.columnInt(i) != 0;
}
template <class S>
void readBase(S& st, int i, std::vector<uint8_t>& out, const std::string&, const ColumnSpec&) {
  out = st.columnBlob(i);
}
template <class S>
void readBase(S& st, int i, Json& out, const std::string& table, const ColumnSpec& spec) {
  out = parseJsonCell(st.columnTextView(i), table, spec);
}
template <class S>
void readBase(S& st, int i, TradeCells& out, const std::string& table, const ColumnSpec& spec) {
  out = parseCellsColumn(st.columnTextView(i), table, spec);
}

template <class B>
constexpr CellKind cellKindOf() {
  if constexpr (std::is_same_v<B, std::string> || std::is_same_v<B, Json> || std::is_same_v<B, TradeCells>)
    return CellKind::text;
  else if constexpr (std::is_same_v<B, double>) return CellKind::real;
  else if constexpr (std::is_same_v<B, std::vector<uint8_t>>) return CellKind::blob;
  else return CellKind::integer;
}

inline std::string baseText(const std::string& v) { return v; }
inline std::string baseText(std::string_view v) { return std::string(v); }
inline std::string baseText(const SharedString& v) { return v.str(); }
inline std::string baseText(int64_t v) { return std::to_string(v); }
inline std::string baseText(double v) { return doubleCellText(v); }
inline std::string baseText(bool v) { return v ? "true" : "false"; }
inline std::string baseText(const std::vector<uint8_t>& v) { return blobText(v); }
inline std::string baseText(const Json& v) { return toCompactJson(v); }
inline std::string baseText(const TradeCells& v) { return toCompactJson(v); }

template <class B>
Json baseJson(const B& v, const ColumnSpec& spec) {
  if (spec.secret) return maskText(baseText(v));
  if constexpr (std::is_same_v<B, int64_t>) {
    return spec.dateTime ? Json(v * 1000) : Json(v);
  } else if constexpr (std::is_same_v<B, std::vector<uint8_t>>) {
    Json a = Json::array();
    for (uint8_t b : v) a.push_back(b);
    return a;
  } else if constexpr (std::is_same_v<B, TradeCells>) {
    return v.toJson();
  } else {
    return Json(v);
  }
}

template <class T>
std::string valueText(const T& v, const ColumnSpec& spec) {
  if constexpr (IsOptional<T>::value) {
    if (!v) return "null";
    return valueText(*v, spec);
  } else {
    return spec.secret ? maskText(baseText(v)) : baseText(v);
  }
}

template <class T>
Json valueJson(const T& v, const ColumnSpec& spec) {
  if constexpr (IsOptional<T>::value) {
    if (!v) return Json(nullptr);
    return baseJson(*v, spec);
  } else {
    return baseJson(v, spec);
  }
}

template <class R, class C>
struct ColumnAccess {
  virtual ~ColumnAccess() = default;
  virtual bool present(const C& c) const = 0;
  virtual void bindCompanion(Statement& st, int i, const C& c) const = 0;
  virtual void read(Statement& st, int i, R& r, const std::string& table,
                    const ColumnSpec& spec) const = 0;
  virtual void read(const CopiedRow& row, int i, R& r, const std::string& table,
                    const ColumnSpec& spec) const = 0;
  // How a CopiedRow must copy the column for read() to find what it expects.
  virtual CellKind kind() const = 0;
  virtual void copyToCompanion(const R& r, C& c) const = 0;
  virtual std::string text(const R& r, const ColumnSpec& spec) const = 0;
  virtual std::string companionText(const C& c, const ColumnSpec& spec) const = 0;
  virtual Json json(const R& r, const ColumnSpec& spec) const = 0;
};

// A row member's value as its companion member holds it: the same type, except that a
// TradeCells row member has a Json companion member.
inline const Json& companionValue(const Json& v) { return v; }
inline Json companionValue(const TradeCells& v) { return v.toJson(); }
template <class T>
T companionValue(const T& v) {
  return v;
}
inline std::optional<std::string> companionValue(const SharedText& v) { return std::optional<std::string>(v); }
inline std::optional<std::string> companionValue(const CompactText& v) { return std::optional<std::string>(v); }
inline std::optional<Json> companionValue(const OptionalJson& v) { return std::optional<Json>(v); }
inline std::optional<double> companionValue(const OptionalDouble& v) { return v; }
inline std::optional<int64_t> companionValue(const OptionalInt64& v) { return v; }
inline std::string companionValue(const SharedString& v) { return v.str(); }
template <class T>
auto companionValue(const std::optional<T>& v) -> std::optional<std::decay_t<decltype(companionValue(*v))>> {
  if (!v) return std::nullopt;
  return companionValue(*v);
}

// Where a column's value sits in a row: a member of its own,
template <class R, class T>
struct OwnMember {
  T R::*member;
  const T& get(const R& r) const { return r.*member; }
  T& set(R& r) const { return r.*member; }
  void clear(R& r) const { (r.*member).reset(); }
};
// or a member of the row's rare fields, whose block a read makes only for a value.
template <class R, class F, class T>
struct RareMember {
  RareFields<F> R::*rare;
  T F::*member;
  const T& get(const R& r) const { return (r.*rare).get().*member; }
  T& set(R& r) const { return (r.*rare).toWrite().*member; }
  void clear(R& r) const {
    if ((r.*rare).held()) ((r.*rare).toWrite().*member).reset();
  }
};

template <class R, class C, class T, class U, class Place>
struct MemberAccess final : ColumnAccess<R, C> {
  Place row;
  Value<U> C::*comp;
  MemberAccess(Place r, Value<U> C::*c) : row(r), comp(c) {}

  bool present(const C& c) const override { return (c.*comp).has_value(); }
  void bindCompanion(Statement& st, int i, const C& c) const override {
    // The companion outlives the statement of one write.
    st.bindBorrowed(i, *(c.*comp));
  }
  void read(Statement& st, int i, R& r, const std::string& table,
            const ColumnSpec& spec) const override {
    readFrom(st, i, r, table, spec);
  }
  void read(const CopiedRow& row, int i, R& r, const std::string& table,
            const ColumnSpec& spec) const override {
    readFrom(row, i, r, table, spec);
  }
  CellKind kind() const override { return cellKindOf<typename BaseOf<T>::type>(); }
  template <class S>
  void readFrom(S& st, int i, R& r, const std::string& table, const ColumnSpec& spec) const {
    if constexpr (IsOptional<T>::value) {
      if (st.columnIsNull(i)) {
        row.clear(r);
      } else if constexpr (std::is_same_v<T, SharedText>) {
        row.set(r) = SharedText::reused(st.columnTextView(i));
      } else if constexpr (std::is_same_v<T, CompactText>) {
        row.set(r) = CompactText(st.columnTextView(i));
      } else {
        typename BaseOf<T>::type v{};
        readBase(st, i, v, table, spec);
        row.set(r) = std::move(v);
      }
    } else {
      if (st.columnIsNull(i)) throwNullValue(table, spec);
      readBase(st, i, row.set(r), table, spec);
    }
  }
  void copyToCompanion(const R& r, C& c) const override { c.*comp = companionValue(row.get(r)); }
  std::string text(const R& r, const ColumnSpec& spec) const override {
    return valueText(row.get(r), spec);
  }
  std::string companionText(const C& c, const ColumnSpec& spec) const override {
    const auto& v = c.*comp;
    return v ? "Value(" + valueText(*v, spec) + ")" : "Value.absent()";
  }
  Json json(const R& r, const ColumnSpec& spec) const override { return valueJson(row.get(r), spec); }
};

}  // namespace detail

template <class R, class C>
class Column {
 public:
  Column(ColumnSpec spec, std::shared_ptr<const detail::ColumnAccess<R, C>> access)
      : _spec(std::move(spec)), _access(std::move(access)) {}

  Column&& primaryKey() && { _spec.primaryKey = true; return std::move(*this); }
  // INTEGER PRIMARY KEY AUTOINCREMENT; an insert may leave it out.
  Column&& autoIncrement() && {
    _spec.primaryKey = true;
    _spec.autoIncrement = true;
    return std::move(*this);
  }
  Column&& unique() && { _spec.unique = true; return std::move(*this); }
  Column&& defaultSql(std::string sql) && { _spec.defaultSql = std::move(sql); return std::move(*this); }
  Column&& references(std::string target) && { _spec.references = std::move(target); return std::move(*this); }
  Column&& check(std::string condition) && { _spec.check = std::move(condition); return std::move(*this); }
  Column&& sqlTypeOverride(std::string type) && { _spec.sqlType = std::move(type); return std::move(*this); }
  Column&& dateTime() && { _spec.dateTime = true; return std::move(*this); }
  Column&& secret() && { _spec.secret = true; return std::move(*this); }
  Column&& fieldName(std::string name) && { _spec.fieldName = std::move(name); return std::move(*this); }
  // A Json column whose stored text must be a JSON object for the row to be read.
  Column&& jsonObject() && { _spec.jsonObject = true; return std::move(*this); }

  const ColumnSpec& spec() const { return _spec; }
  const detail::ColumnAccess<R, C>& access() const { return *_access; }

 private:
  ColumnSpec _spec;
  std::shared_ptr<const detail::ColumnAccess<R, C>> _access;
};

template <class R, class C, class T, class U, class Place>
Column<R, C> columnAt(std::string name, Place row, Value<U> C::*comp) {
  using B = typename detail::BaseOf<T>::type;
  static_assert(detail::kSupported<B>, "unsupported column member type");
  static_assert(std::is_same_v<detail::CompanionOf<T>, U> || (std::is_same_v<B, TradeCells> &&
                                         std::is_same_v<U, std::conditional_t<detail::IsOptional<T>::value,
                                                                               std::optional<Json>, Json>>),
                "a companion member holds the row member's type (Json for TradeCells, an optional "
                "string for a shared text, an optional number for an optional double or int64)");
  ColumnSpec spec;
  spec.fieldName = detail::snakeToCamel(name);
  spec.name = std::move(name);
  spec.sqlType = detail::sqlTypeOf<B>();
  spec.nullable = detail::IsOptional<T>::value;
  spec.isBool = std::is_same_v<B, bool>;
  spec.isJson = std::is_same_v<B, Json> || std::is_same_v<B, TradeCells>;
  return Column<R, C>(std::move(spec), std::make_shared<detail::MemberAccess<R, C, T, U, Place>>(row, comp));
}

template <class R, class C, class T, class U>
Column<R, C> col(std::string name, T R::*row, Value<U> C::*comp) {
  return columnAt<R, C, T, U>(std::move(name), detail::OwnMember<R, T>{row}, comp);
}
// A column whose value is one of the row's rare fields (RareFields).
template <class R, class C, class F, class T, class U>
Column<R, C> col(std::string name, RareFields<F> R::*rare, T F::*row, Value<U> C::*comp) {
  return columnAt<R, C, T, U>(std::move(name), detail::RareMember<R, F, T>{rare, row}, comp);
}

// The untyped half of a table: names, SQL texts and the per-shape statement cache.
class TableCore {
 public:
  enum class InsertMode { plain, orReplace, orIgnore, upsert };

  TableCore(std::string name, std::string rowClass, std::string companionClass,
            std::vector<ColumnSpec> specs, std::vector<std::string> constraints);
  TableCore(const TableCore&) = delete;
  TableCore& operator=(const TableCore&) = delete;

  const std::string& name() const { return _name; }
  const std::string& rowClassName() const { return _rowClass; }
  const std::string& companionClassName() const { return _companionClass; }
  const std::vector<ColumnSpec>& columnSpecs() const { return _specs; }
  std::vector<std::string> columnNames() const;
  const std::vector<std::string>& primaryKeyColumns() const { return _primaryKey; }
  std::string createSql() const;
  // "SELECT <all columns> FROM <name>"
  const std::string& selectSql() const { return _selectSql; }
  // The column list with a table prefix ("t.id, t.user_id, ...") for joins.
  std::string selectColumnsSql(const std::string& prefix) const;

 protected:
  // mask: bit i set when column i is written.
  const std::string& insertSql(InsertMode mode, uint64_t mask) const;
  // A plain INSERT of `rows` rows of those columns in one statement ("VALUES (...), (...)").
  const std::string& insertBatchSql(uint64_t mask, size_t rows) const;
  std::string updateSql(uint64_t mask, const std::string& whereSql) const;
  [[noreturn]] void throwMissing(const std::vector<std::string>& fields) const;
  std::string textForm(const std::string& cls, const std::vector<std::string>& values,
                       bool withRowId) const;

 private:
  std::string _name;
  std::string _rowClass;
  std::string _companionClass;
  std::vector<ColumnSpec> _specs;
  std::vector<std::string> _constraints;
  std::vector<std::string> _primaryKey;
  std::string _selectSql;
  mutable std::mutex _cacheMutex;
  mutable std::unordered_map<uint64_t, std::string> _insertCache[4];
  mutable std::map<std::pair<uint64_t, size_t>, std::string> _batchCache;
};

template <class R, class C>
class Table : public TableCore {
 public:
  Table(std::string name, std::vector<Column<R, C>> columns, std::vector<std::string> constraints = {})
      : TableCore(std::move(name), detail::typeName<R>(), detail::typeName<C>(), specsOf(columns),
                  std::move(constraints)),
        _columns(std::move(columns)) {
    for (size_t i = 0; i < _columns.size(); ++i) {
      _kinds.push_back(_columns[i].access().kind());
      if (_columns[i].spec().required()) _requiredMask |= uint64_t{1} << i;
    }
  }

  // What CopiedRow::copyFrom needs to copy a row of this table's columns.
  const std::vector<CellKind>& cellKinds() const { return _kinds; }

  const std::vector<Column<R, C>>& columns() const { return _columns; }

  R readRow(Statement& st, int first = 0) const {
    const auto hold = st.holdConnection();
    R r{};
    for (size_t i = 0; i < _columns.size(); ++i) {
      _columns[i].access().read(st, first + static_cast<int>(i), r, name(), _columns[i].spec());
    }
    return r;
  }

  // A row copied with cellKinds() (the same checks and errors as reading the statement).
  R readRow(const CopiedRow& row) const {
    R r{};
    for (size_t i = 0; i < _columns.size(); ++i) {
      _columns[i].access().read(row, static_cast<int>(i), r, name(), _columns[i].spec());
    }
    return r;
  }

  void insert(Connection& db, const C& values) const { _insert(db, values, InsertMode::plain); }

  // The most rows insertBatch writes in one statement.
  static constexpr size_t kMaxBatchRows = 64;
  // Plain inserts of `count` rows, in order: each run of rows that carry the same columns
  // in statements of kMaxBatchRows rows, then of the largest power of two left (so a few
  // statement texts serve every count). One statement costs SQLite its cursors and set-up
  // once for all its rows. Throws at the first statement that fails, which undoes only its
  // own rows: the rows of the statements before it stay written (their count in
  // `*written` when given).
  void insertBatch(Connection& db, const C* rows, size_t count, size_t* written = nullptr) const {
    std::lock_guard lock(db.mutex());
    size_t done = 0;
    if (written) *written = 0;
    while (done < count) {
      const uint64_t mask = _mask(rows[done]);
      size_t same = 1;
      while (done + same < count && _mask(rows[done + same]) == mask) ++same;
      if (mask == 0 || (mask & _requiredMask) != _requiredMask) {
        // Default rows, or rows missing a required column (which the first names).
        for (size_t i = 0; i < same; ++i) {
          _insert(db, rows[done], InsertMode::plain);
          ++done;
          if (written) *written = done;
        }
        continue;
      }
      for (const size_t end = done + same; done < end;) {
        size_t n = kMaxBatchRows;
        while (n > end - done) n /= 2;
        Statement st = db.prepareStatic(n == 1 ? insertSql(InsertMode::plain, mask) : insertBatchSql(mask, n));
        int index = 1;
        {
          Statement::BindRun binds(st);
          for (size_t r = 0; r < n; ++r) index = _bindValues(st, rows[done + r], mask, index);
        }
        st.run();
        done += n;
        if (written) *written = done;
      }
    }
  }
  void insertOrReplace(Connection& db, const C& values) const {
    _insert(db, values, InsertMode::orReplace);
  }
  void insertOrIgnore(Connection& db, const C& values) const {
    _insert(db, values, InsertMode::orIgnore);
  }
  // INSERT ... ON CONFLICT (primary key) DO UPDATE SET the present non-key values.
  void upsert(Connection& db, const C& values) const { _insert(db, values, InsertMode::upsert); }

  // Writes only the present values to the rows matching whereSql (empty: every row).
  template <class... A>
  int update(Connection& db, const C& values, const std::string& whereSql, const A&... binds) const {
    uint64_t mask = _mask(values);
    if (mask == 0) return 0;
    std::lock_guard lock(db.mutex());
    Statement st = db.prepare(updateSql(mask, whereSql));
    int i = _bindValues(st, values, mask);
    (st.bind(i++, binds), ...);
    st.run();
    return db.changes();
  }

  template <class... A>
  int deleteWhere(Connection& db, const std::string& whereSql, const A&... binds) const {
    std::lock_guard lock(db.mutex());
    std::string sql = "DELETE FROM " + detail::quoteIdent(name());
    if (!whereSql.empty()) sql += " WHERE " + whereSql;
    Statement st = db.prepare(sql);
    st.bindAll(binds...);
    st.run();
    return db.changes();
  }

  // whereAndOrderSql follows the FROM clause: "WHERE user_id = ? ORDER BY name".
  template <class... A>
  std::vector<R> select(Connection& db, const std::string& whereAndOrderSql = "",
                        const A&... binds) const {
    std::lock_guard lock(db.mutex());
    Statement st = db.prepare(_selectWith(whereAndOrderSql));
    st.bindAll(binds...);
    std::vector<R> rows;
    while (st.step()) rows.push_back(readRow(st));
    return rows;
  }

  template <class... A>
  std::optional<R> selectOne(Connection& db, const std::string& whereAndOrderSql = "",
                             const A&... binds) const {
    std::lock_guard lock(db.mutex());
    Statement st = db.prepare(_selectWith(whereAndOrderSql));
    st.bindAll(binds...);
    if (!st.step()) return std::nullopt;
    return readRow(st);
  }

  template <class... A>
  int64_t count(Connection& db, const std::string& whereSql = "", const A&... binds) const {
    std::string sql = "SELECT COUNT(*) FROM " + detail::quoteIdent(name());
    if (!whereSql.empty()) sql += " WHERE " + whereSql;
    return db.queryInt(sql, binds...).value_or(0);
  }

  C toCompanion(const R& r) const {
    C c{};
    for (const auto& column : _columns) column.access().copyToCompanion(r, c);
    return c;
  }

  // "Sheet(id: a, userId: b, ...)"
  std::string toText(const R& r) const {
    std::vector<std::string> values;
    values.reserve(_columns.size());
    for (const auto& column : _columns) values.push_back(column.access().text(r, column.spec()));
    return textForm(rowClassName(), values, false);
  }
  // "SheetsCompanion(id: Value(a), userId: Value.absent(), ..., rowid: Value.absent())"
  std::string toText(const C& c) const
    requires(!std::is_same_v<R, C>)
  {
    std::vector<std::string> values;
    values.reserve(_columns.size());
    for (const auto& column : _columns) {
      values.push_back(column.access().companionText(c, column.spec()));
    }
    return textForm(companionClassName(), values, true);
  }

  Json toJson(const R& r) const {
    Json j = Json::object();
    for (const auto& column : _columns) {
      j[column.spec().fieldName] = column.access().json(r, column.spec());
    }
    return j;
  }

 private:
  static std::vector<ColumnSpec> specsOf(const std::vector<Column<R, C>>& columns) {
    std::vector<ColumnSpec> specs;
    specs.reserve(columns.size());
    for (const auto& c : columns) specs.push_back(c.spec());
    return specs;
  }

  std::string _selectWith(const std::string& tail) const {
    return tail.empty() ? selectSql() : selectSql() + " " + tail;
  }

  uint64_t _mask(const C& values) const {
    uint64_t mask = 0;
    for (size_t i = 0; i < _columns.size(); ++i) {
      if (_columns[i].access().present(values)) mask |= uint64_t{1} << i;
    }
    return mask;
  }

  int _bindValues(Statement& st, const C& values, uint64_t mask, int index = 1) const {
    for (size_t i = 0; i < _columns.size(); ++i) {
      if (mask & (uint64_t{1} << i)) _columns[i].access().bindCompanion(st, index++, values);
    }
    return index;
  }

  void _insert(Connection& db, const C& values, InsertMode mode) const {
    uint64_t mask = _mask(values);
    if ((mask & _requiredMask) != _requiredMask) {
      std::vector<std::string> missing;
      for (size_t i = 0; i < _columns.size(); ++i) {
        if (!(mask & (uint64_t{1} << i)) && _columns[i].spec().required()) {
          missing.push_back(_columns[i].spec().fieldName);
        }
      }
      throwMissing(missing);
    }
    std::lock_guard lock(db.mutex());
    // The insert texts stay in the table's own cache for good.
    Statement st = db.prepareStatic(insertSql(mode, mask));
    {
      Statement::BindRun binds(st);
      _bindValues(st, values, mask);
    }
    st.run();
  }

  std::vector<Column<R, C>> _columns;
  std::vector<CellKind> _kinds;
  uint64_t _requiredMask = 0;  // columns an insert must carry
};

}  // namespace vp::db
