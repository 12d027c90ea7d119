#pragma once
// The machinery behind the cloud row serialisers: each table is one list of fields, in
// wire order, and each field knows how it is written and how it is read (required,
// optional, defaulted, or not read at all). Shared by the sync_helpers_*.cpp units and
// their tests; not for other callers.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/database/table.h"
#include "domain/utils/json.h"
#include "domain/utils/rare_fields.h"
#include "services/sync_helpers.h"

namespace vp::sync_rows {

using db::Value;

// Which key of which table a value came from, for the error.
struct Spot {
  const char* table;
  const char* key;
};

[[noreturn]] void fail(const Spot& spot, const std::string& reason);

// Structured values nested deeper than this fail the row: writing them back out would
// recurse past the stack.
inline constexpr int kMaxJsonDepth = 512;

// A map of cells: an object as it is, a string holding an object decoded; a string that
// is not JSON or holds anything else fails; any other value (null, number, list) gives {}.
Json _parseJsonField(const Json& value, const Spot& spot);
// A list of texts: a list, or a string holding one; every element must be a text. Any
// other value gives [].
Json _parseStringList(const Json& value, const Spot& spot);
// A map of texts: an object, or a string holding one; every value must be a text. Any
// other value gives {}.
Json _parseStringMap(const Json& value, const Spot& spot);
// A statistics instant (Unix seconds) that never fails: an ISO date-time (a date alone is
// local midnight), else a leading time of day H:MM[:SS] on the UTC day of `dateHint`
// (1970-01-01 without one), with 24:00 and 60 carrying over; anything else gives none.
std::optional<int64_t> _parseStatsInstant(const Json& value, std::optional<int64_t> dateHint = std::nullopt);

// Unix seconds of an ISO date-time text; fails on anything else.
int64_t readInstant(const Json& value, const Spot& spot);

// Plain column values as they are typed on the wire.
std::string readText(const Json& value, const Spot& spot);
int64_t readInteger(const Json& value, const Spot& spot);
double readReal(const Json& value, const Spot& spot);
bool readBoolean(const Json& value, const Spot& spot);

template <class T>
T readPlain(const Json& value, const Spot& spot) {
  if constexpr (std::is_same_v<T, std::string>) return readText(value, spot);
  else if constexpr (std::is_same_v<T, int64_t>) return readInteger(value, spot);
  else if constexpr (std::is_same_v<T, double>) return readReal(value, spot);
  else return readBoolean(value, spot);
}

template <class T>
Json writePlain(const T& value) {
  if constexpr (db::detail::IsOptional<T>::value) return value ? writePlain(*value) : Json(nullptr);
  else if constexpr (std::is_same_v<T, TradeCells>) return value.toJson();
  else return Json(value);
}

enum class Instant { utc, local };
Json writeInstant(int64_t seconds, Instant form);

// A row member among the record's rare fields (RareFields), as `rare(&R::rare, &F::field)`.
template <class R, class F, class T>
struct RareRow {
  RareFields<F> R::*fields;
  T F::*member;
};
template <class R, class F, class T>
RareRow<R, F, T> rare(RareFields<F> R::*fields, T F::*member) {
  return {fields, member};
}

template <class R, class C>
struct Field {
  const char* key;
  std::function<Json(const R&)> write;
  // `value` is null when the key is absent. Empty for a key that is written but not read.
  std::function<void(const Json* value, C&, const Spot&)> read;
};

template <class R, class C>
using Fields = std::vector<Field<R, C>>;

namespace detail {

inline bool isNull(const Json* v) { return !v || v->is_null(); }

// A row's value, by its member or its rare field.
template <class R, class T>
const T& at(const R& r, T R::*row) {
  return r.*row;
}
template <class R, class F, class T>
const T& at(const R& r, const RareRow<R, F, T>& row) {
  return (r.*row.fields).get().*row.member;
}
template <class Row>
struct RowOf;
template <class R, class T>
struct RowOf<T R::*> {
  using Record = R;
  using Type = T;
};
template <class R, class F, class T>
struct RowOf<RareRow<R, F, T>> {
  using Record = R;
  using Type = T;
};
template <class Row>
using RecordOf = typename RowOf<Row>::Record;
template <class Row>
using TypeOf = typename RowOf<Row>::Type;

// Required when the column is not nullable, optional when it is.
template <class T, class C, class B>
void readInto(const Json* v, C& c, Value<T> C::*comp, const Spot& spot, B (*readBase)(const Json&, const Spot&)) {
  if constexpr (db::detail::IsOptional<T>::value) {
    c.*comp = isNull(v) ? T{} : T{readBase(*v, spot)};
  } else {
    if (isNull(v)) fail(spot, v ? "null where a value is required" : "missing");
    c.*comp = readBase(*v, spot);
  }
}

}  // namespace detail

// A text, integer, real or boolean column: required, or optional when nullable.
template <class Row, class C, class R = detail::RecordOf<Row>, class T = detail::TypeOf<Row>>
Field<R, C> column(const char* key, Row row, Value<db::detail::CompanionOf<T>> C::*comp) {
  using B = typename db::detail::BaseOf<T>::type;
  using U = db::detail::CompanionOf<T>;
  return {key, [row](const R& r) { return writePlain(detail::at(r, row)); },
          [comp](const Json* v, C& c, const Spot& spot) { detail::readInto<U>(v, c, comp, spot, &readPlain<B>); }};
}

// A column that takes `fallback` when the key is absent or null.
template <class Row, class C, class R = detail::RecordOf<Row>, class T = detail::TypeOf<Row>>
Field<R, C> column(const char* key, Row row, Value<db::detail::CompanionOf<T>> C::*comp,
                   std::type_identity_t<db::detail::CompanionOf<T>> fallback) {
  return {key, [row](const R& r) { return writePlain(detail::at(r, row)); },
          [comp, fallback](const Json* v, C& c, const Spot& spot) {
            c.*comp = detail::isNull(v) ? fallback : readPlain<db::detail::CompanionOf<T>>(*v, spot);
          }};
}

// A date-time column (Unix seconds locally, ISO text on the wire).
template <class Row, class C, class R = detail::RecordOf<Row>, class T = detail::TypeOf<Row>>
Field<R, C> instant(const char* key, Row row, Value<db::detail::CompanionOf<T>> C::*comp,
                   Instant form = Instant::utc) {
  return {key,
          [row, form](const R& r) {
            const T& value = detail::at(r, row);
            if constexpr (db::detail::IsOptional<T>::value) {
              return value ? writeInstant(*value, form) : Json(nullptr);
            } else {
              return writeInstant(value, form);
            }
          },
          [comp](const Json* v, C& c, const Spot& spot) {
            detail::readInto<db::detail::CompanionOf<T>>(v, c, comp, spot, &readInstant);
          }};
}

// A structured column held decoded locally and sent as JSON (an object or a list).
// `parse` turns any other wire value into the local one.
template <class R, class C, class T, class U>
Field<R, C> structured(const char* key, T R::*row, Value<U> C::*comp, Json (*parse)(const Json&, const Spot&)) {
  return {key, [row](const R& r) { return writePlain(r.*row); },
          [comp, parse](const Json* v, C& c, const Spot& spot) {
            static const Json null;
            if constexpr (db::detail::IsOptional<U>::value) {
              if (detail::isNull(v)) {
                c.*comp = U{};
                return;
              }
            }
            c.*comp = parse(v ? *v : null, spot);
          }};
}

// Written, never read (the cloud value must not change the local row, or no local column
// takes it).
template <class R, class C>
Field<R, C> notRead(Field<R, C> field) {
  field.read = nullptr;
  return field;
}

// A key whose value the caller puts in after the fields are written (it holds its place).
template <class R, class C>
Field<R, C> placeholder(const char* key) {
  return {key, [](const R&) { return Json(nullptr); }, nullptr};
}

template <class R, class C>
Json writeRow(const R& row, const Fields<R, C>& fields) {
  Json::object_t members;
  members.reserve(fields.size());
  // Keys are unique by construction, so the member list is built without look-ups.
  for (const auto& f : fields) members.emplace_back(f.key, f.write(row));
  return Json(std::move(members));
}

void requireObject(const Json& row, const char* table);
// The member of the row, or null when absent.
const Json* member(const Json& row, const char* key);

template <class R, class C>
C readRow(const Json& row, const char* table, const Fields<R, C>& fields) {
  requireObject(row, table);
  C c{};
  for (const auto& f : fields) {
    if (f.read) f.read(member(row, f.key), c, Spot{table, f.key});
  }
  return c;
}

// JSON text that must decode to an object (the local column only keeps objects).
Json readObjectText(const Json& value, const Spot& spot);

// A JSON object held decoded locally but sent as its text: read as an optional text that
// must hold an object. The row member is an optional Json or an OptionalJson.
template <class Row, class C, class R = detail::RecordOf<Row>>
Field<R, C> objectAsText(const char* key, Row row, Value<std::optional<Json>> C::*comp) {
  return {key,
          [row](const R& r) {
            const auto& value = detail::at(r, row);
            return value ? Json(toCompactJson(*value)) : Json(nullptr);
          },
          [comp](const Json* v, C& c, const Spot& spot) {
            c.*comp = detail::isNull(v) ? std::optional<Json>() : std::optional<Json>(readObjectText(*v, spot));
          }};
}

}  // namespace vp::sync_rows
