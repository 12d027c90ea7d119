#pragma once
// A REST table query in PostgREST's syntax. Values are quoted where the syntax needs it and
// every key and value is percent-encoded, so a value can never change the query around it.
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vp::backend {

class RestQuery {
 public:
  explicit RestQuery(std::string table);

  RestQuery& select(const std::string& columns);
  RestQuery& eq(const std::string& column, const std::string& value) { return filter(column, "eq", value); }
  RestQuery& neq(const std::string& column, const std::string& value) { return filter(column, "neq", value); }
  RestQuery& gt(const std::string& column, const std::string& value) { return filter(column, "gt", value); }
  RestQuery& gte(const std::string& column, const std::string& value) { return filter(column, "gte", value); }
  RestQuery& lt(const std::string& column, const std::string& value) { return filter(column, "lt", value); }
  RestQuery& lte(const std::string& column, const std::string& value) { return filter(column, "lte", value); }
  RestQuery& isNull(const std::string& column) { return filter(column, "is", "null"); }
  RestQuery& notNull(const std::string& column) { return filter(column, "not.is", "null"); }
  RestQuery& in(const std::string& column, const std::vector<std::string>& values);
  // Any of the conditions, each (column, operator, value): or=(a.eq.1,b.is.null).
  RestQuery& anyOf(const std::vector<std::tuple<std::string, std::string, std::string>>& conditions);
  RestQuery& order(const std::string& column, bool ascending = true);
  RestQuery& limit(int count);
  RestQuery& offset(int count);
  RestQuery& onConflict(const std::string& columns);
  // column=op.value for any operator of the syntax.
  RestQuery& filter(const std::string& column, const std::string& op, const std::string& value);

  const std::string& table() const { return _table; }
  // "/rest/v1/<table>" and the encoded query ("select=*&id=eq.x"), empty without parameters.
  std::string path() const;
  std::string encodedQuery() const;

  // A value inside in.() or or=(): quoted when it holds a character the syntax reserves.
  static std::string listValue(const std::string& value);
  static std::string percentEncode(const std::string& text);

 private:
  std::string _table;
  std::vector<std::pair<std::string, std::string>> _params;  // raw, encoded on output
  std::vector<std::string> _order;
};

}  // namespace vp::backend
