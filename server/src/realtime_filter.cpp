#include "realtime_filter.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vp::cloud::realtime {

namespace {

const char* const kOperators[] = {"eq", "neq", "lt", "lte", "gt", "gte", "in"};

bool isUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

std::optional<long long> asInteger(std::string_view text) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// -1, 0 or 1 when the order of a stored value and a filter value is certain; nullopt when only
// the database can tell (texts, timestamps, decimals compare by their column's type).
std::optional<int> certainOrder(const nlohmann::json& stored, std::string_view value) {
  if (stored.is_string()) {
    const std::string& text = stored.get_ref<const std::string&>();
    if (!isUuid(text) || !isUuid(value)) return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
      const int a = std::tolower(static_cast<unsigned char>(text[i]));
      const int b = std::tolower(static_cast<unsigned char>(value[i]));
      if (a != b) return a < b ? -1 : 1;
    }
    return 0;
  }
  if (stored.is_number_integer()) {
    const auto other = asInteger(value);
    if (!other) return std::nullopt;
    const long long mine = stored.get<long long>();
    return mine < *other ? -1 : (mine > *other ? 1 : 0);
  }
  return std::nullopt;
}

bool passes(const std::string& op, int order) {
  if (op == "eq" || op == "in") return order == 0;
  if (op == "neq") return order != 0;
  if (op == "lt") return order < 0;
  if (op == "lte") return order <= 0;
  if (op == "gt") return order > 0;
  return order >= 0;  // gte
}

// The items of "(a,b,"c,d")": double quotes may hold commas, with \ escaping.
std::optional<std::vector<std::string>> splitList(std::string_view list) {
  if (list.size() < 2 || list.front() != '(' || list.back() != ')') return std::nullopt;
  list = list.substr(1, list.size() - 2);
  std::vector<std::string> items;
  std::string item;
  bool quoted = false;
  bool wasQuoted = false;
  for (size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (quoted) {
      if (c == '\\' && i + 1 < list.size()) {
        item.push_back(list[++i]);
      } else if (c == '"') {
        quoted = false;
      } else {
        item.push_back(c);
      }
    } else if (c == '"' && item.empty() && !wasQuoted) {
      quoted = wasQuoted = true;
    } else if (c == ',') {
      items.push_back(std::move(item));
      item.clear();
      wasQuoted = false;
    } else if (wasQuoted) {
      return std::nullopt;  // text after a closing quote
    } else {
      item.push_back(c);
    }
  }
  if (quoted) return std::nullopt;
  if (!list.empty()) items.push_back(std::move(item));
  return items;
}

// A PostgreSQL array literal of texts, each element quoted.
std::string arrayLiteral(const std::vector<std::string>& values) {
  std::string out = "{";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out.push_back(',');
    out.push_back('"');
    for (char c : values[i]) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('"');
  }
  out.push_back('}');
  return out;
}

}  // namespace

std::optional<ChangeFilter> parseChangeFilter(std::string_view text, std::string& error) {
  const size_t eq = text.find('=');
  const size_t dot = eq == std::string_view::npos ? eq : text.find('.', eq + 1);
  if (eq == 0 || dot == std::string_view::npos) {
    error = "a filter reads column=operator.value";
    return std::nullopt;
  }
  ChangeFilter filter;
  filter.column = std::string(text.substr(0, eq));
  filter.op = std::string(text.substr(eq + 1, dot - eq - 1));
  const std::string_view value = text.substr(dot + 1);
  if (std::find(std::begin(kOperators), std::end(kOperators), filter.op) == std::end(kOperators)) {
    error = "the operator " + filter.op + " is not supported";
    return std::nullopt;
  }
  if (filter.op == "in") {
    auto items = splitList(value);
    if (!items || items->empty() || items->size() > kMaxInValues) {
      error = "in. takes a list (a,b,...) of 1 to " + std::to_string(kMaxInValues) + " values";
      return std::nullopt;
    }
    filter.values = std::move(*items);
  } else {
    filter.values.emplace_back(value);
  }
  for (const std::string& item : filter.values) {
    if (item.find('\0') != std::string::npos) {
      error = "a filter value may not hold NUL";
      return std::nullopt;
    }
  }
  return filter;
}

std::optional<bool> filterDecides(const ChangeFilter& filter, const nlohmann::json& values) {
  const auto found = values.find(filter.column);
  if (found == values.end()) return std::nullopt;
  // A comparison with NULL is never true.
  if (found->is_null()) return false;
  bool certain = true;
  for (const std::string& value : filter.values) {
    const auto order = certainOrder(*found, value);
    if (!order) {
      certain = false;
    } else if (passes(filter.op, *order)) {
      return true;
    }
  }
  if (!certain) return std::nullopt;
  return false;
}

bool filterCanMatch(const ChangeFilter& filter, const nlohmann::json& values) {
  return filterDecides(filter, values).value_or(true);
}

std::string filterSql(const ChangeFilter& filter, std::string_view alias, rest::SqlParams& params) {
  return " AND " + filterCondition(filter, alias, params);
}

std::string filterCondition(const ChangeFilter& filter, std::string_view alias, rest::SqlParams& params) {
  const std::string column = std::string(alias) + "." + rest::quoteIdent(filter.column);
  if (filter.op == "in") return column + " = ANY(" + params.bind(arrayLiteral(filter.values)) + ")";
  static const std::pair<const char*, const char*> kSql[] = {
      {"eq", "="}, {"neq", "<>"}, {"lt", "<"}, {"lte", "<="}, {"gt", ">"}, {"gte", ">="}};
  const char* sqlOp = "=";
  for (const auto& [name, symbol] : kSql) {
    if (filter.op == name) sqlOp = symbol;
  }
  return column + " " + sqlOp + " " + params.bind(filter.values.front());
}

}  // namespace vp::cloud::realtime
