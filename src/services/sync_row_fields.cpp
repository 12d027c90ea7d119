/*
 * Turns values from cloud rows into typed local values and writes instants back as text. The
 * strict readers check the JSON kind first and report a mismatch through fail, which throws a
 * CloudRowError naming the table and key from the Spot. The lenient parsers accept a container or
 * its JSON text, and give an empty container for other kinds. Nesting is measured before a value
 * is copied, because later steps recurse over it.
 */
#include "services/sync_row_fields.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "domain/utils/iso_instant.h"
#include "domain/utils/time_utils.h"

namespace vp {

// The base class is built first, so the message reads table and key before they are moved into the
// members. An empty key drops its part of the message.
CloudRowError::CloudRowError(std::string table, std::string key, const std::string& reason)
    : std::runtime_error("Invalid cloud row of " + table + (key.empty() ? "" : ": " + key) + ": " + reason),
      _table(std::move(table)),
      _key(std::move(key)) {}

namespace sync_rows {

namespace {

constexpr int64_t kDaySeconds = 86400;

std::string kindOf(const Json& v) {
  // Must come before is_number, which is also true for floats. So 7.0 is reported as having a
  // fraction or exponent, not as an integer.
  if (v.is_number_float()) return "a number with a fraction or exponent";
  if (v.is_number()) return "an integer number";
  if (v.is_string()) return "a string";
  if (v.is_boolean()) return "a boolean";
  if (v.is_array()) return "an array";
  if (v.is_object()) return "an object";
  return "null";
}

[[noreturn]] void failType(const Spot& spot, const char* expected, const Json& got) {
  fail(spot, std::string("expected ") + expected + ", got " + kindOf(got));
}

// Deeper than kMaxJsonDepth, measured without recursion.
bool tooDeep(const Json& root) {
  // The root counts as level 1 and scalars add no level: 512 nested lists pass, a 513th fails.
  std::vector<std::pair<const Json*, int>> stack{{&root, 1}};
  while (!stack.empty()) {
    auto [v, depth] = stack.back();
    stack.pop_back();
    if (!v->is_structured()) continue;
    if (depth > kMaxJsonDepth) return true;
    for (const auto& child : *v) {
      if (child.is_structured()) stack.emplace_back(&child, depth + 1);
    }
  }
  return false;
}

// Checked before any copy: copying a value recurses as deep as it is nested.
void requireDepth(const Json& v, const Spot& spot) {
  if (tooDeep(v)) fail(spot, "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
}

// The JSON a string holds; fails when it holds none or another kind than wanted.
Json decodeText(const Json& value, const Spot& spot, bool wantObject) {
  // get_ref throws the JSON library's own type error on a non-string, so callers test is_string
  // first.
  const auto& text = value.get_ref<const std::string&>();
  auto parsed = parseJson(text);
  if (!parsed) fail(spot, "a string that is not JSON");
  if (wantObject ? !parsed->is_object() : !parsed->is_array()) {
    fail(spot, std::string("a string holding ") + kindOf(*parsed) + (wantObject ? ", not an object" : ", not an array"));
  }
  // Moved rather than copied, since the depth has not been checked yet at this point.
  return std::move(*parsed);
}

void requireTexts(const Json& container, const Spot& spot) {
  // Iterating over an object visits its values, so one loop serves both lists and maps. An empty
  // container passes.
  for (const auto& item : container) {
    if (!item.is_string()) failType(spot, "only strings inside", item);
  }
}

// H:MM or HH:MM, then optionally :SS, at the start of the text.
std::optional<int64_t> leadingTimeOfDay(std::string_view s) {
  auto digit = [&](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
  // Does no checking itself: both positions must already have passed digit.
  auto two = [&](size_t i) { return int64_t(s[i] - '0') * 10 + (s[i + 1] - '0'); };
  if (!digit(0)) return std::nullopt;
  size_t i = digit(1) ? 2 : 1;
  const int64_t hour = i == 2 ? two(0) : int64_t(s[0] - '0');
  // Minutes need two digits, so "7:5" gives none.
  if (i >= s.size() || s[i] != ':' || !digit(i + 1) || !digit(i + 2)) return std::nullopt;
  const int64_t minute = two(i + 1);
  i += 3;
  int64_t second = 0;
  // Incomplete seconds are ignored rather than refused: "9:30:5" gives 34200, the same as "9:30".
  if (i < s.size() && s[i] == ':' && digit(i + 1) && digit(i + 2)) second = two(i + 1);
  // Out-of-range parts carry over into the next minute, hour or day by plain arithmetic.
  return hour * 3600 + minute * 60 + second;
}

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

void fail(const Spot& spot, const std::string& reason) { throw CloudRowError(spot.table, spot.key, reason); }

void requireObject(const Json& row, const char* table) {
  // The key is empty because the whole row is at fault, not one member.
  if (!row.is_object()) failType(Spot{table, ""}, "an object", row);
}

// The pointer refers into the row and must not outlive it. A key holding null gives a non-null
// pointer, which lets readInto tell "null" from "missing".
const Json* member(const Json& row, const char* key) {
  auto it = row.find(key);
  return it == row.end() ? nullptr : &*it;
}

std::string readText(const Json& v, const Spot& spot) {
  if (!v.is_string()) failType(spot, "a string", v);
  return v.get<std::string>();
}

int64_t readInteger(const Json& v, const Spot& spot) {
  // Tested first because is_number_integer is also true for unsigned values, and
  // 9223372036854775808 would wrap to a negative number if read as int64_t.
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) fail(spot, "an integer out of range");
    return int64_t(v.get<uint64_t>());
  }
  if (!v.is_number_integer()) failType(spot, "an integer number", v);
  return v.get<int64_t>();
}

double readReal(const Json& v, const Spot& spot) {
  // Integers are accepted too; beyond 2^53 they may be rounded.
  if (!v.is_number()) failType(spot, "a number", v);
  const double d = v.get<double>();
  // The local database would store a NaN as null in a column that holds no nulls.
  if (!std::isfinite(d)) fail(spot, "a number that is not finite");
  return d;
}

bool readBoolean(const Json& v, const Spot& spot) {
  if (!v.is_boolean()) failType(spot, "true or false", v);
  return v.get<bool>();
}

int64_t readInstant(const Json& v, const Spot& spot) {
  if (!v.is_string()) failType(spot, "a date-time string", v);
  auto ms = readIsoInstantMs(v.get_ref<const std::string&>());
  if (!ms) fail(spot, "a string that is not an ISO-8601 date-time");
  // Rounds down, not towards zero, so -500 ms falls in second -1.
  return floorDiv(*ms, 1000);
}

Json writeInstant(int64_t seconds, Instant form) {
  return form == Instant::utc ? isoUtcSeconds(seconds) : isoLocalSeconds(seconds);
}

Json _parseJsonField(const Json& value, const Spot& spot) {
  if (value.is_object()) {
    requireDepth(value, spot);
    return value;
  }
  if (value.is_string()) return readObjectText(value, spot);
  return Json::object();
}

// A list or map of texts as it is, or decoded from a string. The texts are checked before
// the value is copied, so nothing nested is ever copied.
Json parseTexts(const Json& value, const Spot& spot, bool wantObject) {
  if (wantObject ? value.is_object() : value.is_array()) {
    requireTexts(value, spot);
    return value;
  }
  // An absent key also ends here, because structured passes a JSON null for it.
  if (!value.is_string()) return wantObject ? Json::object() : Json::array();
  Json decoded = decodeText(value, spot, wantObject);
  requireTexts(decoded, spot);
  return decoded;
}

Json _parseStringList(const Json& value, const Spot& spot) { return parseTexts(value, spot, false); }

Json _parseStringMap(const Json& value, const Spot& spot) { return parseTexts(value, spot, true); }

Json readObjectText(const Json& value, const Spot& spot) {
  // Unlike _parseJsonField, a bare object is refused here: objectAsText columns travel as text.
  if (!value.is_string()) failType(spot, "a string", value);
  Json decoded = decodeText(value, spot, true);
  requireDepth(decoded, spot);
  return decoded;
}

std::optional<int64_t> _parseStatsInstant(const Json& value, std::optional<int64_t> dateHint) {
  std::string text;
  if (value.is_string()) text = value.get<std::string>();
  else if (value.is_number()) text = value.dump();
  else return std::nullopt;
  // A view into text, which therefore has to stay alive and unchanged until the end.
  const std::string_view s = trimmed(text);
  if (s.empty()) return std::nullopt;
  if (auto ms = readIsoInstantMs(s)) return floorDiv(*ms, 1000);
  const auto timeOfDay = leadingTimeOfDay(s);
  if (!timeOfDay) return std::nullopt;
  // With hint 1700000000 the day is 19675, so "9:30" gives 19675 * 86400 + 34200 = 1699954200.
  // Flooring keeps hints before 1970 on their own day.
  const int64_t day = dateHint ? floorDiv(*dateHint, kDaySeconds) : 0;
  return day * kDaySeconds + *timeOfDay;
}

}  // namespace sync_rows
}  // namespace vp
