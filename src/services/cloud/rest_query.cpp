#include "services/cloud/rest_query.h"

#include <tuple>

namespace vp::backend {

RestQuery::RestQuery(std::string table) : _table(std::move(table)) {}

RestQuery& RestQuery::select(const std::string& columns) {
  _params.emplace_back("select", columns);
  return *this;
}

RestQuery& RestQuery::filter(const std::string& column, const std::string& op, const std::string& value) {
  _params.emplace_back(column, op + "." + value);
  return *this;
}

RestQuery& RestQuery::in(const std::string& column, const std::vector<std::string>& values) {
  std::string list;
  for (const auto& value : values) list += (list.empty() ? "" : ",") + listValue(value);
  return filter(column, "in", "(" + list + ")");
}

RestQuery& RestQuery::anyOf(const std::vector<std::tuple<std::string, std::string, std::string>>& conditions) {
  std::string list;
  for (const auto& [column, op, value] : conditions)
    list += (list.empty() ? "" : ",") + column + "." + op + "." + listValue(value);
  _params.emplace_back("or", "(" + list + ")");
  return *this;
}

RestQuery& RestQuery::order(const std::string& column, bool ascending) {
  _order.push_back(column + (ascending ? ".asc" : ".desc"));
  return *this;
}

RestQuery& RestQuery::limit(int count) {
  _params.emplace_back("limit", std::to_string(count));
  return *this;
}

RestQuery& RestQuery::offset(int count) {
  _params.emplace_back("offset", std::to_string(count));
  return *this;
}

RestQuery& RestQuery::onConflict(const std::string& columns) {
  _params.emplace_back("on_conflict", columns);
  return *this;
}

std::string RestQuery::listValue(const std::string& value) {
  static constexpr std::string_view kReserved = ",.:()\"\\ ";
  if (!value.empty() && value.find_first_of(kReserved) == std::string::npos) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string RestQuery::percentEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string RestQuery::encodedQuery() const {
  std::string query;
  auto add = [&query](const std::string& key, const std::string& value) {
    query += (query.empty() ? "" : "&") + percentEncode(key) + "=" + percentEncode(value);
  };
  for (const auto& [key, value] : _params) add(key, value);
  if (!_order.empty()) {
    std::string order;
    for (const auto& o : _order) order += (order.empty() ? "" : ",") + o;
    add("order", order);
  }
  return query;
}

std::string RestQuery::path() const { return "/rest/v1/" + percentEncode(_table); }

}  // namespace vp::backend
