/*
 * Turns REST requests into parameterised SQL and the results into HTTP answers. handleRest routes
 * a path to handleRpc or handleTable and maps thrown errors to responses. handleTable parses and
 * checks the request first, then opens the caller's transaction, resolves the table against the
 * catalogue and reads or writes its rows. The SQL builders share one SqlParams: values and bodies
 * are bound to it while names are quoted into the text, so a statement and its params must reach
 * exec together. Refusals found inside the transaction are thrown rather than returned, so that a
 * write already made rolls back.
 */
#include "rest_api.h"

#include "json_limits.h"
#include "rest_query.h"
#include "rest_rpc.h"
#include "rest_sql.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace vp::cloud {

namespace {

using namespace rest;

// SQL has no placeholders for column names, so quoteIdent is what lets a client's name go into the
// statement text. Order is kept, because insertRows and updateRows pair this list with a SELECT
// list by position.
std::string quotedList(const std::vector<std::string>& names) {
  std::vector<std::string> quoted;
  quoted.reserve(names.size());
  for (const auto& name : names) quoted.push_back(quoteIdent(name));
  return joined(quoted, ", ");
}

// Walks the tree depth first and keeps repeats: a=eq.1 with or=(a.gt.2,b.eq.3) gives a, a, b,
// which costs resolveTable one more lookup. The recursion is bounded by the nesting limit of
// parseLogic.
void collectColumns(const Filter& filter, std::vector<std::string>& out) {
  if (filter.kind == Filter::Kind::condition) {
    out.push_back(filter.column);
    return;
  }
  for (const Filter& child : filter.children) collectColumns(child, out);
}

// The columns a request names outside its body: select, filters, order and on_conflict.
std::vector<std::string> columnsNamed(const TableQuery& query) {
  std::vector<std::string> names;
  for (const SelectItem& item : query.select) {
    // A star stands for no single name; passed on, it would be reported as a missing column.
    if (!item.star) names.push_back(item.column);
  }
  for (const Filter& filter : query.filters) collectColumns(filter, names);
  for (const OrderTerm& term : query.order) names.push_back(term.column);
  if (query.onConflict) names.insert(names.end(), query.onConflict->begin(), query.onConflict->end());
  return names;
}

// The table with every column the request names, re-reading the catalogue once when one
// is missing or the table is out of the caller's reach; a RestFailure otherwise. A body key
// (or columns=) that is no column is refused before the database sees it; any other name
// as PostgreSQL refuses it.
const TableInfo& resolveTable(RequestContext& ctx, const std::string& name,
                              const std::vector<std::string>& bodyColumns,
                              const std::vector<std::string>& namedColumns) {
  const std::string role = ctx.role();
  // Gives a pointer into the list it was handed, or null when the table has every name, so the
  // errors below can quote the first missing one. The pointer is good only while that list lives.
  auto missingIn = [](const TableInfo& table, const std::vector<std::string>& columns) -> const std::string* {
    for (const auto& column : columns) {
      if (!table.hasColumn(column)) return &column;
    }
    return nullptr;
  };
  const TableInfo* table = Catalogue::table(ctx.db, role, name);
  // A column added or a right granted since the catalogue was read looks missing at first, so one
  // reload comes before the refusal. Whatever is still missing afterwards is refused, so a wrong
  // name costs one reload per request here.
  if (table && (!table->privileged || missingIn(*table, bodyColumns) || missingIn(*table, namedColumns))) {
    table = Catalogue::reload(ctx.db, role, name);
  }
  // Tested after the reload, because that assigns the pointer anew.
  if (!table) {
    throw RestFailure{postgrestError(
        404, "PGRST205", "Could not find the table 'public." + name + "' in the schema cache")};
  }
  // Body keys are tested before the URL's names, so a request that is wrong in both gets PGRST204.
  if (const std::string* column = missingIn(*table, bodyColumns)) {
    throw RestFailure{postgrestError(400, "PGRST204",
                                     "Could not find the '" + *column + "' column of '" + name +
                                         "' in the schema cache")};
  }
  if (const std::string* column = missingIn(*table, namedColumns)) {
    throw RestFailure{postgrestError(400, "42703", "column " + name + "." + *column + " does not exist")};
  }
  if (!table->privileged) {
    throw RestFailure{postgrestError(ctx.signedIn() ? 403 : 401, "42501", "permission denied for table " + name)};
  }
  return *table;
}

// {"a","b"}: every element quoted, so that none reads as NULL or splits at a comma.
std::string arrayLiteral(const std::vector<std::string>& values) {
  std::string out = "{";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char c : values[i]) {
      // Between the quotes only the quote and the backslash are special. The values a"b and NULL
      // become {"a\"b","NULL"}, and the second stays a text of four letters.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

// Builds the text and binds the values in one walk, so each placeholder written has its value in
// params. or=(a.eq.1,b.is.null) gives two terms joined by OR, with 1 bound for the first and
// nothing for the second.
std::string conditionSql(const Filter& filter, SqlParams& params) {
  if (filter.kind != Filter::Kind::condition) {
    std::vector<std::string> terms;
    for (const Filter& child : filter.children) terms.push_back(conditionSql(child, params));
    // The parentheses keep an OR group whole when whereSql joins it to others with AND. The parser
    // reads at least one term per group, so they do not come out empty.
    return "(" + joined(terms, filter.kind == Filter::Kind::all ? " AND " : " OR ") + ")";
  }
  const std::string column = quoteIdent(filter.column);
  switch (filter.op) {
    // The comparisons take exactly one value, pushed by readOperation. A NULL in the column
    // satisfies none of them, not even <>, so neq leaves such rows out.
    case FilterOp::eq: return column + " = " + params.bind(filter.values[0]);
    case FilterOp::neq: return column + " <> " + params.bind(filter.values[0]);
    case FilterOp::gt: return column + " > " + params.bind(filter.values[0]);
    case FilterOp::gte: return column + " >= " + params.bind(filter.values[0]);
    case FilterOp::lt: return column + " < " + params.bind(filter.values[0]);
    case FilterOp::lte: return column + " <= " + params.bind(filter.values[0]);
    case FilterOp::isNull: return column + " IS NULL";
    case FilterOp::isTrue: return column + " IS TRUE";
    case FilterOp::isFalse: return column + " IS FALSE";
    case FilterOp::in: {
      // in.() is a legal empty list and matches no row.
      if (filter.values.empty()) return "false";
      // One array value, whatever the list's length: PostgreSQL gives it the column's
      // array type, and a statement carries at most 65,535 values.
      return column + " = ANY(" + params.bind(arrayLiteral(filter.values)) + ")";
    }
  }
  // Reached only by an operator without a case above; it selects nothing rather than everything.
  return "false";
}

// The text starts with a blank so that callers can append it straight to a table name. No filters
// gives empty text and so no WHERE at all, and the statement then covers the table unnarrowed.
std::string whereSql(const std::vector<Filter>& filters, SqlParams& params) {
  if (filters.empty()) return {};
  std::vector<std::string> terms;
  for (const Filter& filter : filters) terms.push_back(conditionSql(filter, params));
  return " WHERE " + joined(terms, " AND ");
}

// An absent or blank select= arrives as an empty list and reads all columns. A star may also stand
// between names and is passed on unquoted, since quoted it would mean a column called *.
std::string selectSql(const std::vector<SelectItem>& items) {
  if (items.empty()) return "*";
  std::vector<std::string> parts;
  for (const SelectItem& item : items) parts.push_back(item.star ? "*" : quoteIdent(item.column));
  return joined(parts, ", ");
}

std::string orderSql(const std::vector<OrderTerm>& terms) {
  if (terms.empty()) return {};
  std::vector<std::string> parts;
  for (const OrderTerm& term : terms) {
    std::string part = quoteIdent(term.column) + (term.descending ? " DESC" : " ASC");
    // nullsFirst has three states. Unset, PostgreSQL's own rule holds: nulls last for ASC and
    // first for DESC.
    if (term.nullsFirst) part += *term.nullsFirst ? " NULLS FIRST" : " NULLS LAST";
    parts.push_back(std::move(part));
  }
  return " ORDER BY " + joined(parts, ", ");
}

// The rows a statement wrote, as the caller may read them, in the select's columns, and
// how many there are.
std::string representationSql(const std::string& write, const std::vector<SelectItem>& select) {
  // json_agg over no rows is NULL, hence the coalesce to an empty array. Column 0 is the body and
  // column 1 the row count, as written reads them. The write must come without a RETURNING of its
  // own.
  return "WITH _w AS (" + write + " RETURNING *) SELECT coalesce(json_agg(_r), '[]')::text, count(*) FROM (SELECT " +
         selectSql(select) + " FROM _w) _r";
}

constexpr const char* kObjectType = "application/vnd.pgrst.object+json; charset=utf-8";

// The one row an object answer stands for: any other count is refused, and a write rolls back.
void requireOneRow(int64_t rows) {
  // No row fails just as two rows do. Callers run this before onlyElement, which takes element 0
  // and would hide the others.
  if (rows == 1) return;
  throw RestFailure{postgrestError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                                   "The result contains " + std::to_string(rows) + " rows")};
}

// The array's only element, in the very text PostgreSQL wrote.
QByteArray onlyElement(PgConnection& db, std::string_view array) {
  // PostgreSQL's json type keeps a value's text, so a number written 1.10 stays 1.10, where
  // parsing it here and writing it out again could change it. The price is one more round trip.
  return bytesOf(db.exec("SELECT ($1::json -> 0)::text", {std::string(array)}).text(0, 0));
}

// Built but not thrown, because one caller adds a Content-Range header first.
ApiResponse rangeNotSatisfiable(const std::string& details) {
  return postgrestError(416, "PGRST103", "Requested range not satisfiable", details);
}

}  // namespace

namespace rest {

// Works in three steps: fix the window of rows, count them if asked, then run one page statement
// that returns both the JSON text and its number of rows.
ApiResponse readRows(RequestContext& ctx, const RowSource& source, const TableQuery& query,
                     const Preferences& prefer, MediaType media) {
  // The rows wanted: the Range header narrowed by offset and limit, then the row cap.
  int64_t first = query.offset.value_or(0);
  std::optional<int64_t> last;
  // last is inclusive: offset 5 with limit 10 gives 5 to 14. A limit of 0 puts last just before
  // first, which comes out as 0 rows wanted.
  if (query.limit) last = first + *query.limit - 1;
  if (const auto header = ctx.request.header("range")) {
    // A header that does not parse is ignored as if absent; one that parses with its ends
    // reversed, such as 9-3, is refused.
    if (const auto range = parseRangeHeader(header->toStdString())) {
      if (range->last && *range->last < range->first) {
        throw RestFailure{rangeNotSatisfiable("The lower boundary must be lower than or equal to the upper boundary in the Range header.")};
      }
      // Both windows count from row 0 and their overlap is served: 5 to 14 under a Range of 10-20
      // becomes 10 to 14.
      first = std::max(first, range->first);
      if (range->last) last = last ? std::min(*last, *range->last) : *range->last;
    }
  }
  // 10 to 14 makes 5 rows. Windows that do not meet, such as 0 to 4 under a Range of 10-20, give
  // -5, which is raised to 0. Without an end the cap alone decides.
  int64_t wanted = last ? std::max<int64_t>(0, *last - first + 1) : ctx.config.rowCap;
  wanted = std::min<int64_t>(wanted, ctx.config.rowCap);

  // A copy, because a function call's own values are already in it: the filters' values must
  // follow them, and source must stay as it was.
  SqlParams params = source.params;
  const std::string where = whereSql(query.filters, params);
  // A call runs once: its rows are counted where the page is cut from them.
  const bool countInPage = prefer.countExact && source.once;
  // With _s the filters already sit inside the CTE and are not repeated here.
  const std::string from = countInPage ? " FROM _s" : " FROM " + source.from + where;
  std::optional<int64_t> total;
  if (prefer.countExact && !countInPage) {
    // Must run before limit and offset are bound: this text has no placeholders for them, and the
    // values sent have to match the placeholders.
    const PgResult counted = ctx.db.exec("SELECT count(*)" + from, params.values());
    total = std::stoll(std::string(counted.text(0, 0)));
  }
  const std::string limit = params.bind(std::to_string(wanted));
  const std::string offset = params.bind(std::to_string(first));
  // json_agg over _r makes an object of each row. Naming the single column instead gives plain
  // values, [1,2] rather than [{"n":1},{"n":2}], and the select list does not apply to them.
  const std::string rowsOf = source.scalarColumn.empty() ? "_r" : "_r." + quoteIdent(source.scalarColumn);
  const std::string select = source.scalarColumn.empty() ? selectSql(query.select) : "*";
  // MATERIALIZED has PostgreSQL evaluate the call once although _s is read twice, for the page and
  // for the total. The page's own count(*) gives the number of rows without parsing the JSON.
  const PgResult result = ctx.db.exec(
      (countInPage ? "WITH _s AS MATERIALIZED (SELECT * FROM " + source.from + where + ") " : std::string()) +
          "SELECT coalesce(json_agg(" + rowsOf + "), '[]')::text, count(*)" +
          (countInPage ? ", (SELECT count(*) FROM _s)" : "") + " FROM (SELECT " + select + from +
          orderSql(query.order) + " LIMIT " + limit + " OFFSET " + offset + ") _r",
      params.values());
  if (countInPage) total = std::stoll(std::string(result.text(0, 2)));
  const int64_t rows = std::stoll(std::string(result.text(0, 1)));
  const std::string totalText = total ? std::to_string(*total) : "*";
  if (total && first > *total) {
    ApiResponse refused = rangeNotSatisfiable("An offset of " + std::to_string(first) +
                                              " was requested, but there are only " +
                                              std::to_string(*total) + " rows.");
    refused.setHeader("Content-Range", QByteArray::fromStdString("*/" + totalText));
    throw RestFailure{refused};
  }
  // 206 needs a known total: 5 rows of 42 answer 206, while the same page without a count answers
  // 200, even when the row cap shortened it.
  const int status = total && rows < *total ? 206 : 200;
  if (media == MediaType::object) requireOneRow(rows);
  QByteArray body;
  // HEAD runs the same statements, and so gets the same status and Content-Range, and leaves out
  // the body alone.
  if (ctx.request.method != "HEAD") {
    body = media == MediaType::object ? onlyElement(ctx.db, result.text(0, 0)) : bytesOf(result.text(0, 0));
  }
  ApiResponse response = ApiResponse::json(status, std::move(body));
  if (media == MediaType::object) response.setHeader("Content-Type", kObjectType);
  // Both ends are inclusive: first 10 with 5 rows gives 10-14. An empty page has no last row and
  // is written as *.
  const std::string range =
      rows > 0 ? std::to_string(first) + "-" + std::to_string(first + rows - 1) : std::string("*");
  response.setHeader("Content-Range", QByteArray::fromStdString(range + "/" + totalText));
  return response;
}

std::optional<MediaType> acceptedMedia(const ApiRequest& request, ApiResponse* refusal) {
  std::vector<std::string> refused;
  // A missing header is read as empty text, which negotiateMedia takes as JSON.
  const auto media = negotiateMedia(request.header("accept").value_or(QByteArray()).toStdString(), &refused);
  if (!media) {
    *refusal = postgrestError(406, "PGRST107", "None of these media types are available: " + joined(refused));
  }
  return media;
}

}  // namespace rest

namespace {

ApiResponse badBody(const std::string& message) {
  return postgrestError(400, "PGRST102", message);
}

// value serves to check the body's shape and to collect keys. The SQL is given the request's
// original text instead, so numbers reach PostgreSQL with the digits the client sent.
struct JsonBody {
  nlohmann::json value;
  std::vector<std::string> keys;  // every key of every object, in first-seen order
};

// The body must be an object, or (when arrays are allowed) an array of objects.
JsonBody parseBody(const QByteArray& body, bool allowArray) {
  JsonBody parsed;
  try {
    parsed.value = parseOuterJsonOrThrow(viewOf(body));
  } catch (const nlohmann::json::exception&) {
    throw RestFailure{badBody("Empty or invalid json")};
  }
  const bool isArray = parsed.value.is_array();
  if (!parsed.value.is_object() && !(allowArray && isArray)) {
    throw RestFailure{badBody(allowArray ? "The body must be a JSON object or an array of objects"
                                         : "The body must be a JSON object")};
  }
  std::set<std::string, std::less<>> seen;
  // Runs on a lone object and on each array element, so [1] is refused while [] passes with no
  // keys. [{"b":1,"a":2},{"c":3,"a":4}] gives a, b, c, because nlohmann's default objects iterate
  // in key order and a repeated key is added once.
  auto addKeys = [&](const nlohmann::json& object) {
    if (!object.is_object()) throw RestFailure{badBody("Every element of the array must be a JSON object")};
    for (const auto& item : object.items()) {
      if (seen.insert(item.key()).second) parsed.keys.push_back(item.key());
    }
  };
  if (isArray) {
    for (const auto& element : parsed.value) addKeys(element);
  } else {
    addKeys(parsed.value);
  }
  return parsed;
}

enum class WriteKind { insert, update, remove };

// Content-Range of a write as PostgREST gives it: the count after the slash only when it was
// asked for; an update also names the rows' span.
QByteArray writtenRange(WriteKind kind, int64_t rows, bool counted) {
  const std::string total = counted ? std::to_string(rows) : "*";
  const bool span = kind == WriteKind::update && rows > 0;
  return QByteArray::fromStdString((span ? "0-" + std::to_string(rows - 1) : std::string("*")) + "/" + total);
}

// Runs the statement that insertRows, updateRows or deleteRows has built and shapes their common
// answer. params must be the set the text was built with, since its placeholders refer to that
// set.
ApiResponse written(RequestContext& ctx, const std::string& write, const TableQuery& query,
                    const Preferences& prefer, const SqlParams& params, WriteKind kind, int minimalStatus,
                    int representationStatus, MediaType media) {
  if (!prefer.representation) {
    // No RETURNING: a caller may write rows it may not read.
    const int64_t rows = ctx.db.exec(write, params.values()).affectedRows();
    // The write has already run at this point, and the throw is what undoes it when the count is
    // not one.
    if (media == MediaType::object) requireOneRow(rows);
    ApiResponse response;
    response.status = minimalStatus;
    response.setHeader("Content-Range", writtenRange(kind, rows, prefer.countExact));
    return response;
  }
  const PgResult result = ctx.db.exec(representationSql(write, query.select), params.values());
  const int64_t rows = std::stoll(std::string(result.text(0, 1)));
  if (media == MediaType::object) requireOneRow(rows);
  ApiResponse response = ApiResponse::json(
      representationStatus,
      media == MediaType::object ? onlyElement(ctx.db, result.text(0, 0)) : bytesOf(result.text(0, 0)));
  if (media == MediaType::object) response.setHeader("Content-Type", kObjectType);
  response.setHeader("Content-Range", writtenRange(kind, rows, prefer.countExact));
  return response;
}

ApiResponse insertRows(RequestContext& ctx, const TableInfo& table, const TableQuery& query,
                       const Preferences& prefer, const QByteArray& body, const JsonBody& parsed, MediaType media) {
  const std::string target = "public." + quoteIdent(table.name);
  // columns= takes the place of the body's keys: a key it leaves out is not written, and a name
  // that no row carries still gets NULL or, with missing=default, the column's default.
  const std::vector<std::string>& keys = query.columns ? *query.columns : parsed.keys;
  SqlParams params;
  // The body goes in untouched, as one value: PostgreSQL converts each field to its
  // column's type, and refuses what does not fit.
  const std::string rows = params.bind(parsed.value.is_array() ? body.toStdString()
                                                               : "[" + body.toStdString() + "]");
  const std::string columns = quotedList(keys);
  std::string write;
  if (prefer.missingDefault && !keys.empty()) {
    // Each row's own keys: a key the row lacks takes the column's default from the catalogue.
    std::vector<std::string> values;
    for (const auto& key : keys) {
      const auto found = table.defaults.find(key);
      const std::string fallback = found == table.defaults.end() ? "NULL" : found->second;
      // The arrow gives SQL NULL only when the key is absent; a key sent as null gives a JSON
      // null, so an explicit null is stored and not replaced by the default. The default goes in
      // as SQL text because it is an expression to evaluate, not a value to bind.
      values.push_back("CASE WHEN _e.j -> " + params.bind(key) + " IS NULL THEN " + fallback + " ELSE _p." +
                       quoteIdent(key) + " END AS " + quoteIdent(key));
    }
    // LATERAL lets json_populate_record read the element next to it, so the raw element and its
    // typed row stay paired for the CASE terms.
    write = "INSERT INTO " + target + " (" + columns + ") SELECT " + joined(values, ", ") +
            " FROM json_array_elements(" + rows + "::json) AS _e(j) CROSS JOIN LATERAL json_populate_record(NULL::" +
            target + ", _e.j) AS _p";
  } else {
    // For a listed column an absent key and a null both become NULL here; columns outside the list
    // take their defaults. With no keys the column list is dropped, and [{},{}] inserts two rows
    // of defaults alone.
    write = "INSERT INTO " + target + (keys.empty() ? "" : " (" + columns + ")") + " SELECT " + columns +
            " FROM json_populate_recordset(NULL::" + target + ", " + rows + "::json)";
  }
  if (prefer.mergeDuplicates || prefer.ignoreDuplicates) {
    // on_conflict= names the unique columns to test, and the primary key stands in when it is
    // absent. A table without one leaves the list empty.
    const std::vector<std::string>& conflict = query.onConflict ? *query.onConflict : table.primaryKey;
    const std::string on = conflict.empty() ? "" : " (" + quotedList(conflict) + ")";
    // Rows locked in key order: two bodies naming the same rows in other orders would
    // otherwise deadlock, and one of them would fail.
    if (!on.empty()) write += " ORDER BY " + quotedList(conflict);
    std::vector<std::string> updates;
    // EXCLUDED is the row that was to be inserted, so a merge overwrites the listed columns and
    // leaves the stored row's others alone.
    for (const auto& key : keys) updates.push_back(quoteIdent(key) + " = EXCLUDED." + quoteIdent(key));
    // DO UPDATE needs both a conflict target and something to set. Lacking either, the write falls
    // back to DO NOTHING, which PostgreSQL accepts without a target. Merging wins when both
    // resolutions are asked for.
    if (prefer.mergeDuplicates && !updates.empty() && !on.empty()) {
      write += " ON CONFLICT" + on + " DO UPDATE SET " + joined(updates, ", ");
    } else {
      write += " ON CONFLICT" + on + " DO NOTHING";
    }
  }
  return written(ctx, write, query, prefer, params, WriteKind::insert, 201, 201, media);
}

ApiResponse updateRows(RequestContext& ctx, const TableInfo& table, const TableQuery& query,
                       const Preferences& prefer, const QByteArray& body, const JsonBody& parsed, MediaType media) {
  // SQL has no UPDATE with an empty SET list, so {} is answered without a statement. An object
  // answer still counts this as 0 rows and is refused.
  if (parsed.keys.empty()) {
    // Nothing to set: nothing is written.
    if (media == MediaType::object) requireOneRow(0);
    ApiResponse response = prefer.representation ? ApiResponse::json(200, "[]") : ApiResponse{204, {}, {}};
    response.setHeader("Content-Range", writtenRange(WriteKind::update, 0, prefer.countExact));
    return response;
  }
  const std::string target = "public." + quoteIdent(table.name);
  SqlParams params;
  const std::string row = params.bind(body.toStdString());
  const std::string columns = quotedList(parsed.keys);
  // The body becomes one typed row, and the same list on both sides pairs each column with its
  // value. Every row the filters match gets the same values.
  const std::string write = "UPDATE " + target + " SET (" + columns + ") = (SELECT " + columns +
                            " FROM json_populate_record(NULL::" + target + ", " + row + "::json))" +
                            whereSql(query.filters, params);
  return written(ctx, write, query, prefer, params, WriteKind::update, 204, 200, media);
}

// The filters alone choose the rows; handleTable has refused limit and offset by now, as this
// statement has no place for them.
ApiResponse deleteRows(RequestContext& ctx, const TableInfo& table, const TableQuery& query,
                       const Preferences& prefer, MediaType media) {
  SqlParams params;
  const std::string write =
      "DELETE FROM public." + quoteIdent(table.name) + whereSql(query.filters, params);
  return written(ctx, write, query, prefer, params, WriteKind::remove, 204, 200, media);
}

// What can be refused from the request alone is refused before the transaction opens: method,
// query syntax, filter size, media type and body.
ApiResponse handleTable(RequestContext& ctx, const std::string& name) {
  const ApiRequest& request = ctx.request;
  const QByteArray& method = request.method;
  const bool read = method == "GET" || method == "HEAD";
  if (!read && method != "POST" && method != "PATCH" && method != "DELETE") {
    return postgrestError(405, "PGRST117", "Unsupported HTTP method: " + method.toStdString());
  }
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto& [key, value] : request.query) items.emplace_back(key.toStdString(), value.toStdString());
  const TableQuery query = parseTableQuery(items);
  // max keeps a negative setting from turning into a huge size_t and lifting the limit; it becomes
  // a limit of 0.
  checkFilterSize(query.filters, static_cast<size_t>(std::max(0, ctx.config.maxFilterConditions)),
                  static_cast<size_t>(std::max(0, ctx.config.maxInListValues)));
  // The UPDATE and DELETE are built from the filters alone, so accepting a limit and dropping it
  // would change more rows than the client asked for.
  if (!read && method != "POST" && (query.limit || query.offset)) {
    throw QueryError("\"limit and offset are not served on " + method.toStdString() + "\"",
                     "Narrow the rows with filters instead.");
  }
  ApiResponse refusal;
  const auto media = acceptedMedia(request, &refusal);
  if (!media) return refusal;
  const Preferences prefer = parsePrefer(request.header("prefer").value_or(QByteArray()).toStdString());
  JsonBody parsed;
  // Other methods leave parsed without keys, so a body sent with them is not looked at.
  if (method == "POST" || method == "PATCH") parsed = parseBody(request.body, method == "POST");

  ApiResponse response;
  // The answer is set inside but returned only after the call has ended; a throw skips that return
  // and goes to handleRest.
  inCallerTransaction(ctx, [&] {
    // With columns= the body's other keys are left out, as json_populate_recordset does.
    const TableInfo& table =
        resolveTable(ctx, name, query.columns ? *query.columns : parsed.keys, columnsNamed(query));
    if (read) {
      // once stays false and scalarColumn empty: a table's rows are objects and may be read twice,
      // first to count and then for the page.
      RowSource source;
      source.from = "public." + quoteIdent(table.name);
      response = readRows(ctx, source, query, prefer, *media);
    } else if (method == "POST") {
      response = insertRows(ctx, table, query, prefer, request.body, parsed, *media);
    } else if (method == "PATCH") {
      response = updateRows(ctx, table, query, prefer, request.body, parsed, *media);
    } else {
      response = deleteRows(ctx, table, query, prefer, *media);
    }
  });
  return response;
}

}  // namespace

ApiResponse handleRest(RequestContext& ctx) {
  static const QString prefix = QStringLiteral("/rest/v1/");
  // The prefix is cut off by length and not compared, so only matching paths may be sent here.
  // /rest/v1/rpc/add leaves rpc/add, and cutting 4 more leaves add.
  const std::string rest = ctx.request.path.mid(prefix.size()).toStdString();
  try {
    if (rest.rfind("rpc/", 0) == 0) return handleRpc(ctx, rest.substr(4));
    return handleTable(ctx, rest);
  } catch (const RestFailure& failure) {
    return failure.response;
  } catch (const QueryError& error) {
    // Thrown by the query parsers and by the filter limits, so both answer as a 400 with the
    // parser's own message.
    return postgrestError(400, "PGRST100", error.what(), error.details());
  } catch (const PgException& error) {
    // Covers what PostgreSQL itself refuses, such as a body field that does not fit its column's
    // type.
    return pgErrorResponse(error, ctx.signedIn());
  }
}

}  // namespace vp::cloud
