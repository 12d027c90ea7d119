/*
 * Builds the pieces of SQL text the REST routes share and keeps a per-thread cache of the tables
 * in schema public. quoteIdent, joined and SqlParams make names, lists and placeholders;
 * Catalogue::table answers from the cache and falls back to reload, which reads the whole
 * catalogue again for one connection and role.
 */
#include "rest_sql.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vp::cloud::rest {

// For example, my"col becomes "my""col", so a quote inside a name cannot end the identifier early.
std::string quoteIdent(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out.push_back('"');
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

// The number is the count after adding, so the first value is $1. Placeholders stay right only if
// values are sent in the order they were bound.
std::string SqlParams::bind(PgParam value) {
  _values.push_back(std::move(value));
  return "$" + std::to_string(_values.size());
}

bool TableInfo::hasColumn(std::string_view column) const {
  return std::find(columns.begin(), columns.end(), column) != columns.end();
}

namespace {

using Tables = std::map<std::string, TableInfo, std::less<>>;

// Runs under the caller's role, so has_table_privilege answers for that role.
constexpr const char* kCatalogueSql = R"(
SELECT c.relname,
  (SELECT coalesce(json_agg(a.attname ORDER BY a.attnum), '[]')
     FROM pg_attribute a
    WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped)::text,
  (SELECT coalesce(json_agg(a.attname ORDER BY array_position(i.indkey::int2[], a.attnum)), '[]')
     FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey)
    WHERE i.indrelid = c.oid AND i.indisprimary)::text,
  has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE'),
  (SELECT coalesce(json_object_agg(a.attname,
            CASE WHEN a.attidentity <> '' THEN
                   format('nextval(%L::regclass)', pg_get_serial_sequence(c.oid::regclass::text, a.attname))
                 ELSE pg_get_expr(d.adbin, d.adrelid) END), '{}')
     FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
    WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped AND a.attgenerated = ''
      AND (d.adbin IS NOT NULL OR a.attidentity <> ''))::text
FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p', 'v', 'm', 'f'))";

std::vector<std::string> names(std::string_view jsonArray) {
  return nlohmann::json::parse(jsonArray).get<std::vector<std::string>>();
}

// The reference stays valid while other roles or connections are added, since std::map does not
// move its nodes. A first use creates an empty map, which reads as every table missing.
Tables& cacheFor(PgConnection& db, const std::string& role) {
  // Each worker thread owns its connection, so the cache needs no lock.
  thread_local std::map<const PgConnection*, std::map<std::string, Tables>> caches;
  return caches[&db][role];
}

const TableInfo* find(const Tables& tables, const std::string& name) {
  const auto it = tables.find(name);
  return it == tables.end() ? nullptr : &it->second;
}

}  // namespace

// The role is only the cache key; the query itself answers for the role active on the connection,
// so the two must agree when this is called.
const TableInfo* Catalogue::reload(PgConnection& db, const std::string& role,
                                   const std::string& name) {
  Tables fresh;
  const PgResult result = db.exec(kCatalogueSql);
  for (int row = 0; row < result.rows(); ++row) {
    TableInfo info;
    info.name = std::string(result.text(row, 0));
    info.columns = names(result.text(row, 1));
    info.primaryKey = names(result.text(row, 2));
    info.privileged = result.text(row, 3) == "t";
    const nlohmann::json defaults = nlohmann::json::parse(result.text(row, 4));
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
      // A default whose expression came back as null is left out, which counts as having none.
      if (it->is_string()) info.defaults.emplace(it.key(), it->get<std::string>());
    }
    fresh.emplace(info.name, std::move(info));
  }
  Tables& cached = cacheFor(db, role);
  // Replaced only once every row has been read, so a failing query or parse keeps the old entries.
  // Pointers handed out earlier for this connection and role die here; use the returned one
  // instead.
  cached = std::move(fresh);
  return find(cached, name);
}

const TableInfo* Catalogue::table(PgConnection& db, const std::string& role,
                                  const std::string& name) {
  // A known name costs no query. A miss is not remembered, so asking twice for a table that does
  // not exist reads the catalogue twice.
  if (const TableInfo* info = find(cacheFor(db, role), name)) return info;
  return reload(db, role, name);
}

}  // namespace vp::cloud::rest
