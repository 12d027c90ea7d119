#pragma once
// The row filters a realtime subscription may carry: "col=eq|neq|lt|lte|gt|gte.value" and
// "col=in.(a,b,...)". Values are always bound, never part of the SQL text.
#include "rest_sql.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::cloud::realtime {

struct ChangeFilter {
  std::string column;
  std::string op;  // eq neq lt lte gt gte in
  std::vector<std::string> values;  // one, or the list of in.()
};

// Most values an in.() list takes.
inline constexpr size_t kMaxInValues = 100;

// nullopt, with the reason in error, for anything outside the forms above.
std::optional<ChangeFilter> parseChangeFilter(std::string_view text, std::string& error);

// Whether a row whose known column values are `values` (a JSON object that may lack the
// column) can pass the filter. False only when that is certain without the database: the
// value is NULL, or both sides are uuids or integers that differ as the operator needs.
bool filterCanMatch(const ChangeFilter& filter, const nlohmann::json& values);
// Whether such a row passes the filter, when that is certain without the database (the
// column is known and NULL, or uuids or integers on both sides); nullopt otherwise.
std::optional<bool> filterDecides(const ChangeFilter& filter, const nlohmann::json& values);

// "<alias>.<column> <op> $n", binding the value(s) into params.
std::string filterCondition(const ChangeFilter& filter, std::string_view alias, rest::SqlParams& params);
// " AND " and the condition.
std::string filterSql(const ChangeFilter& filter, std::string_view alias, rest::SqlParams& params);

}  // namespace vp::cloud::realtime
