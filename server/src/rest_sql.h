#pragma once
// SQL text for the REST routes: names come only from the catalogue and are quoted here;
// every value goes in as a bound parameter.
#include "http_types.h"
#include "pg_connection.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::cloud::rest {

// Thrown inside the caller's transaction: it rolls back and the client gets this answer.
struct RestFailure {
  ApiResponse response;
};

// "name" with inner quotes doubled.
std::string quoteIdent(std::string_view name);
std::string joined(const std::vector<std::string>& parts, std::string_view separator = ", ");

// The bound values of one statement; bind() gives the placeholder of the next one.
class SqlParams {
 public:
  std::string bind(PgParam value);
  const std::vector<PgParam>& values() const { return _values; }

 private:
  std::vector<PgParam> _values;
};

struct TableInfo {
  std::string name;
  std::vector<std::string> columns;  // in the table's order
  std::vector<std::string> primaryKey;
  // The current role holds some privilege on it; without one, every request is refused.
  bool privileged = false;
  // The SQL expression of each column's default, as the catalogue writes it (never from a
  // request); a column without one is absent (its default is null).
  std::map<std::string, std::string, std::less<>> defaults;
  bool hasColumn(std::string_view column) const;
};

// The tables and views of schema public, and whether the current role holds any privilege.
// One per connection and role, read again when a request names something it lacks: a
// migration may have added a table or a column since.
class Catalogue {
 public:
  // The table, after one re-read when it is missing; nullptr when it does not exist.
  static const TableInfo* table(PgConnection& db, const std::string& role, const std::string& name);
  // Re-reads the current role's tables (a column was not found).
  static const TableInfo* reload(PgConnection& db, const std::string& role, const std::string& name);
};

}  // namespace vp::cloud::rest
