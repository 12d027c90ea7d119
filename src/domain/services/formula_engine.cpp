/*
 * Computes derived table cells from JSON formulas and returns them as display text. The entry
 * point picks one of four calculations by the formula's type; each resolves cell names through the
 * same lookup, turns cells into numbers or instants, and formats the result. Failure travels up as
 * an empty optional, so a missing cell, unreadable text, zero divisor or malformed formula gives
 * no result. Two helpers supply what the entry point takes in: a default formula for some semantic
 * types, and a trade direction found by scanning the cells.
 */
#include "domain/services/formula_engine.h"

#include <cmath>
#include <cstdint>

#include "domain/compute/cell_readers.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

const Json& nullJson() {
  static const Json kNull;
  return kNull;
}

// Exact key first (even when its value is null), then the first key equal ignoring case.
const Json& getFieldValue(std::string_view reference, CellsRef values) {
  // An absent cell and a null one both come back as null, so callers cannot tell them apart.
  if (!values.is_object()) return nullJson();
  if (auto it = values.find(reference); it != values.end()) return *it;
  std::string lowered = toLowerUtf8(reference);
  for (auto it = values.begin(); it != values.end(); ++it)
    if (toLowerUtf8(it.key()) == lowered) return it.value();
  return nullJson();
}

std::optional<double> numericValue(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parseDouble(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<double> getNumericValue(std::string_view reference, CellsRef values) {
  return numericValue(getFieldValue(reference, values));
}

// An expression is a number, a cell name, or [left, operator, right], nested up to the depth
// limit. With EXIT_PRICE 110 and ENTRY_PRICE 100, [["EXIT_PRICE", "-", "ENTRY_PRICE"], "*", 2]
// gives 20. A string is taken as a cell name even if it looks like a number.
std::optional<double> evaluateExpression(const Json& expression, CellsRef values, int depth) {
  if (expression.is_number()) return expression.get<double>();
  if (expression.is_string()) return getNumericValue(expression.get_ref<const std::string&>(), values);
  if (!expression.is_array() || expression.size() != 3 || !expression[1].is_string()) return std::nullopt;
  // Synced formulas come from other machines: a runaway nesting gives no result.
  if (depth >= FormulaEngine::kMaxExpressionDepth) return std::nullopt;
  auto left = evaluateExpression(expression[0], values, depth + 1);
  auto right = evaluateExpression(expression[2], values, depth + 1);
  // One unresolved operand voids the whole expression; it is not counted as 0.
  if (!left || !right) return std::nullopt;
  const auto& op = expression[1].get_ref<const std::string&>();
  if (op == "+") return *left + *right;
  if (op == "-") return *left - *right;
  if (op == "*") return *left * *right;
  if (op == "/") {
    if (*right == 0) return std::nullopt;
    return *left / *right;
  }
  return std::nullopt;
}

// ISO-8601 (machine zone when none is given), else a time of day "H:MM" or "H:MM:SS"
// on today's local date.
std::optional<int64_t> parseDateTime(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& s = value.get_ref<const std::string&>();
  if (auto iso = parseIso8601Ms(s)) return iso;
  size_t i = 0;
  while (i < s.size() && isDigit(s[i])) ++i;
  // One or two digits and a colon are required before std::stoi runs, so it cannot throw on empty
  // or oversized input.
  if (i < 1 || i > 2 || i >= s.size() || s[i] != ':') return std::nullopt;
  int hour = std::stoi(s.substr(0, i));
  std::string_view rest(s.data() + i + 1, s.size() - i - 1);
  auto two = [](std::string_view t) { return t.size() == 2 && isDigit(t[0]) && isDigit(t[1]); };
  int minute = 0, second = 0;
  if (rest.size() == 2 && two(rest)) {
    minute = (rest[0] - '0') * 10 + (rest[1] - '0');
  } else if (rest.size() == 5 && rest[2] == ':' && two(rest.substr(0, 2)) && two(rest.substr(3))) {
    minute = (rest[0] - '0') * 10 + (rest[1] - '0');
    second = (rest[3] - '0') * 10 + (rest[4] - '0');
  } else {
    return std::nullopt;
  }
  DateTimeFields today = fieldsAt(nowMs(), localZone());
  DateTimeFields at{today.year, today.month, today.day, hour, minute, second, 0, 1};
  return epochMsFromFields(at, localZone());
}

bool isShort(std::optional<std::string> text) { return text && toLowerUtf8(*text) == "short"; }

std::optional<std::string> computeTimeDiff(const Json& formula, CellsRef values) {
  const Json& inputs = jsonMember(formula, "inputs");
  const Json& startRef = jsonMember(inputs, "start");
  const Json& endRef = jsonMember(inputs, "end");
  if (!startRef.is_string() || !endRef.is_string()) return std::nullopt;
  const Json& unitValue = jsonMember(formula, "unit");
  if (!unitValue.is_null() && !unitValue.is_string()) return std::nullopt;
  std::string unit = unitValue.is_string() ? unitValue.get<std::string>() : "minutes";
  const Json& startValue = getFieldValue(startRef.get_ref<const std::string&>(), values);
  const Json& endValue = getFieldValue(endRef.get_ref<const std::string&>(), values);
  // A null or absent cell ends the calculation here. The fallback to ENTRY_DATETIME and
  // EXIT_DATETIME below is for cells that hold something parseDateTime cannot read.
  if (startValue.is_null() || endValue.is_null()) return std::nullopt;
  auto start = parseDateTime(startValue);
  auto end = parseDateTime(endValue);
  if (!start) start = parseDateTime(getFieldValue("ENTRY_DATETIME", values));
  if (!end) end = parseDateTime(getFieldValue("EXIT_DATETIME", values));
  if (!start || !end) return std::nullopt;
  int64_t d = 0;
  // Extreme timestamps could overflow the subtraction, which is undefined for signed integers in
  // C++.
  if (__builtin_sub_overflow(*end, *start, &d)) return std::nullopt;
  // Each unit is cut toward zero, not rounded: 5,399,000 ms is 5399 seconds, 89 minutes, 1 hour
  // and 0 days.
  const int64_t seconds = d / 1000, minutes = d / 60000, hours = d / 3600000, days = d / 86400000;
  if (unit == "seconds") return std::to_string(seconds) + "s";
  if (unit == "hours") return std::to_string(hours) + "h";
  if (unit == "days") return std::to_string(days) + "d";
  // Only the unit "minutes" is split into hours: 90 gives "1h 30m" and 120 gives "2h". Spans up to
  // 59, negative ones and unknown units end as plain minutes, so an unknown unit shows 90 as
  // "90m".
  if (unit == "minutes" && minutes > 59) {
    const int64_t h = minutes / 60, r = minutes - 60 * h;
    return r < 1 ? std::to_string(h) + "h" : std::to_string(h) + "h " + std::to_string(r) + "m";
  }
  return std::to_string(minutes) + "m";
}

std::optional<std::string> computeRatio(std::optional<std::string_view> direction, const Json& formula,
                                        CellsRef values) {
  auto numerator = evaluateExpression(jsonMember(formula, "numerator"), values, 0);
  auto denominator = evaluateExpression(jsonMember(formula, "denominator"), values, 0);
  if (!numerator || !denominator || *denominator == 0) return std::nullopt;
  double r = *numerator / *denominator;
  const Json& directionField = jsonMember(formula, "direction_field");
  if (!directionField.is_null()) {
    if (!directionField.is_string()) return std::nullopt;
    std::optional<std::string> dir;
    // The caller's direction takes precedence over the cell, yet direction_field still has to be
    // present for the sign to flip at all.
    if (direction) dir = std::string(*direction);
    else dir = cellValueText(getFieldValue(directionField.get_ref<const std::string&>(), values));
    if (isShort(dir)) r = -r;
  }
  // The sign is written by hand from r, so a zero ratio negated for a short prints as "0.00"
  // without a minus.
  return (r < 0 ? "-" : "") + fixedText(std::fabs(r), 2);
}

// Whole values as integers ("5", "-3"), others with up to 4 decimals, trailing zeros cut.
std::string formatDifference(double d) {
  if (std::isfinite(d) && d == std::trunc(d)) return shortestNumText(d);
  std::string s = fixedText(d, 4);
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // 2.00001 is fixed to "2.0000", loses its zeros and would be left as "2.".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::optional<std::string> computeDifference(std::optional<std::string_view> direction, const Json& formula,
                                             CellsRef values) {
  const Json& fields = jsonMember(formula, "fields");
  if (!fields.is_array() || fields.size() != 2 || !fields[0].is_string() || !fields[1].is_string())
    return std::nullopt;
  auto first = getNumericValue(fields[0].get_ref<const std::string&>(), values);
  auto second = getNumericValue(fields[1].get_ref<const std::string&>(), values);
  if (!first || !second) return std::nullopt;
  double d = *first - *second;
  const Json& aware = jsonMember(formula, "direction_aware");
  // Uses only the caller's direction and does not look at the cells, unlike computeRatio. For a
  // short that moved from 100 to 95, 95 - 100 = -5 becomes 5.
  if (aware.is_boolean() && aware.get<bool>() && direction && isShort(std::string(*direction))) d = -d;
  return formatDifference(d);
}

std::optional<std::string> computePercentage(const Json& formula, CellsRef values) {
  const Json& valueRef = jsonMember(formula, "value");
  const Json& baseRef = jsonMember(formula, "base");
  if (!valueRef.is_string() || !baseRef.is_string()) return std::nullopt;
  auto value = getNumericValue(valueRef.get_ref<const std::string&>(), values);
  auto base = getNumericValue(baseRef.get_ref<const std::string&>(), values);
  if (!value || !base || *base == 0) return std::nullopt;
  // Change relative to the base: value 100 on base 80 gives "+25.00%". Zero also gets the plus
  // sign, and negative values bring their own minus.
  double p = (*value - *base) / *base * 100;
  return (p >= 0 ? "+" : "") + fixedText(p, 2) + "%";
}

}  // namespace

std::optional<std::string> FormulaEngine::compute(std::optional<std::string_view> direction, const Json& formula,
                                                  CellsRef values) const {
  const Json& type = jsonMember(formula, "type");
  if (!type.is_string()) return std::nullopt;
  const auto& t = type.get_ref<const std::string&>();
  if (t == "time_diff") return computeTimeDiff(formula, values);
  if (t == "ratio") return computeRatio(direction, formula, values);
  if (t == "difference") return computeDifference(direction, formula, values);
  if (t == "percentage") return computePercentage(formula, values);
  return std::nullopt;
}

std::optional<Json> getFormulaForSemanticType(std::optional<std::string_view> semanticType, const Json& formula) {
  // A non-empty stored formula is returned as it is, without checking its type, so it overrides
  // the default. An empty object counts as no formula.
  if (formula.is_object() && !formula.empty()) return formula;
  if (semanticType == "HOLDING_TIME")
    return Json{{"type", "time_diff"},
                {"inputs", {{"start", "ENTRY_DATETIME"}, {"end", "EXIT_DATETIME"}}},
                {"unit", "minutes"}};
  // Exit comes first because the result is fields[0] minus fields[1]; a rising price is then
  // positive for a long.
  if (semanticType == "PRICE_MOVE")
    return Json{{"type", "difference"}, {"fields", {"EXIT_PRICE", "ENTRY_PRICE"}}, {"direction_aware", true}};
  return std::nullopt;
}

// Returns the first text cell, in the object's own order, whose name contains "direction" or whose
// value is long or short. A cell reading "Long" therefore wins over a direction column that comes
// after it, and the text keeps its stored case.
std::optional<std::string> formulaDirectionOf(CellsRef values) {
  if (!values.is_object()) return std::nullopt;
  for (auto it = values.begin(); it != values.end(); ++it) {
    auto text = it.value().is_string() ? std::optional<std::string>(it.value().get<std::string>()) : std::nullopt;
    if (!text) continue;
    if (toLowerUtf8(it.key()).find("direction") != std::string::npos) return text;
    std::string lower = toLowerUtf8(*text);
    if (lower == "long" || lower == "short") return text;
  }
  return std::nullopt;
}

}  // namespace vp
